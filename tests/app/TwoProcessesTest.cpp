// Two real VELMAR-AudioPlayer processes: the second ends at once, the first runs on.
#include <QProcess>
#include <QTest>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "platform/InstanceMessage.h"
#include "platform/InstancePaths.h"

using namespace velmar;

class TwoProcessesTest : public QObject {
    Q_OBJECT
private slots:
    void theSecondHandsOverAndEnds()
    {
        test::ScopedConfigHome home;
        QTemporaryDir files;
        const QString a = test::WriteWav(files.filePath(QStringLiteral("a.wav")));
        const QString b = test::WriteWav(files.filePath(QStringLiteral("b.wav")));
        QProcess first;
        first.setProgram(QStringLiteral(VELMAR_PROGRAM));
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start();
        QVERIFY(first.waitForStarted(30000));
        // Running once its socket answers.
        QTRY_VERIFY_WITH_TIMEOUT(
            SendInstanceMessage(InstanceSocketPath(), 1, {}) == SendResult::kDelivered, 60000);
        for (const QStringList& args :
             {QStringList{a, b}, QStringList{}, QStringList{QStringLiteral("-q")}}) {
            QProcess second;
            second.setProgram(QStringLiteral(VELMAR_PROGRAM));
            second.setArguments(args);
            second.setProcessChannelMode(QProcess::ForwardedChannels);
            second.start();
            QVERIFY(second.waitForStarted(30000));
            QVERIFY(second.waitForFinished(60000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(first.state(), QProcess::Running);
        }
        // The first instance saved its settings folder and file.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.IniPath()), 30000);
        // SIGTERM closes the window and ends the toolkit as a normal exit does.
        first.terminate();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // With nobody running, a start is a first instance again and keeps running.
        QProcess again;
        again.setProgram(QStringLiteral(VELMAR_PROGRAM));
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start();
        QVERIFY(again.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(
            SendInstanceMessage(InstanceSocketPath(), 1, {}) == SendResult::kDelivered, 60000);
        QCOMPARE(again.state(), QProcess::Running);
        again.terminate();
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
    }
};

VELMAR_APP_TEST(TwoProcessesTest);
#include "TwoProcessesTest.moc"
