// One instance per user: the first runs in this test process, later starts
// are real VELMAR-AudioPlayer processes (or raw peers) on the same socket.
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <thread>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "app/AppMessages.h"
#include "app/CInstanceServer.h"
#include "app/CMainFrame.h"
#include "app/CVQTDSDPlayerApp.h"
#include "core/AppErrorManager.h"
#include "core/TrackInfo.h"
#include "frontend/CAppConfigData.h"
#include "platform/InstanceMessage.h"
#include "platform/InstancePaths.h"
#include "platform/TextConvert.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/Toolkit.h"

using namespace velmar;

namespace {

// Reads the playlist row by row and returns the paths in row order, so tests can compare both
// content and sequence. When there is no playlist, as after the toolkit has ended, the result is
// an empty list.
QStringList PlaylistPaths()
{
    QStringList out;
    auto playlist = TkGetPlaylist();
    if (!playlist)
        return out;
    for (std::int32_t i = 0; i < (*playlist)->GetCount(); ++i) {
        TrackInfo track;
        (*playlist)->GetTrack(i, track);
        out << QString::fromStdU16String(track.path);
    }
    return out;
}

// Turns text into the payload form that SendInstanceMessage carries, through UTF-16, where each
// code unit takes two bytes.
std::vector<std::uint8_t> Bytes(const QString& text)
{
    return EncodeInstanceText(text.toStdU16String());
}

// Sends from another thread, so the GUI thread can answer.
SendResult SendAside(std::uint64_t dwData, std::vector<std::uint8_t> payload)
{
    // Stays kFailed unless the sender thread stores something else. The plain variable needs no
    // lock, because this thread reads it only after join().
    SendResult result = SendResult::kFailed;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        result = SendInstanceMessage(InstanceSocketPath(), dwData, payload);
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done.load(); }, 20000);
    // The wait above keeps the event loop turning while the sender is busy; a bare join() would
    // stop the GUI thread from answering the very message being sent. Joining is still required
    // before result and payload go out of scope.
    sender.join();
    return result;
}

// Opens a bare connection that sends nothing by itself, for tests that break the protocol on
// purpose. Returns -1 if the connection fails; otherwise the caller owns the descriptor and must
// close it.
int ConnectRaw()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zero-initialised struct then
    // guarantees the terminator.
    std::strncpy(a.sun_path, InstanceSocketPath().c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// All slots share one running first instance, made in initTestCase. Qt Test runs them in
// declaration order, so the playlist grows from test to test and the slot that closes the window
// has to stay last.
class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScopedConfigHome> home_;
    std::unique_ptr<QTemporaryDir> files_;
    // Declared after home_ and files_, so it is destroyed before the folders it works with.
    std::unique_ptr<CVQTDSDPlayerApp> app_;
    // The index matches the number in the file name: wav_[3] is "track 3.wav".
    QString wav_[4];

    // Starts the program as a second instance and waits for it to end.
    int RunSecond(const QStringList& args, const QString& workingDir = {})
    {
        // Returns the program's own exit code, or a negative marker: -100 if it did not start,
        // -200 if it crashed, -300 if it still ran after 60 seconds. In the last case the QProcess
        // destructor kills it.
        QProcess second;
        second.setProgram(QStringLiteral(VELMAR_PROGRAM));
        second.setArguments(args);
        if (!workingDir.isEmpty())
            second.setWorkingDirectory(workingDir);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start();
        if (!second.waitForStarted(30000))
            return -100;
        // Wait in the event loop, so that this (first) instance can answer.
        if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000))
            return -300;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -200;
    }

private slots:
    void initTestCase()
    {
        // The configuration home has to be in place before the application is built and reads or
        // writes its settings.
        home_ = std::make_unique<test::ScopedConfigHome>();
        files_ = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < 4; ++i)
            wav_[i] = test::WriteWav(files_->filePath(QStringLiteral("track %1.wav").arg(i)));
        app_ = std::make_unique<CVQTDSDPlayerApp>();
        // The flag is passed along with a real file to show that only the file reaches the
        // playlist.
        QVERIFY(app_->InitInstance({wav_[0], QStringLiteral("-ignored")}));
        QVERIFY(app_->IsFirstInstance());
        CMainFrame* frame = app_->MainFrame();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->ToolkitInitialized());
        QVERIFY(frame->isVisible());
        // The application's services are the engine's from now on.
        QVERIFY(&AppErrorManager() == static_cast<IAppErrorManager*>(app_.get()));
        QVERIFY(AppConfigHolder() == static_cast<IAppConfigHolder*>(app_.get()));
        // Its own arguments arrive through the posted message, after start-up.
        QTRY_COMPARE(PlaylistPaths(), QStringList{wav_[0]});
    }

    void cleanupTestCase()
    {
        if (app_)
            app_->ExitInstance();
        // Checked between ExitInstance() and reset(), while the object still exists, so its
        // address can be compared. The cast picks the interface's own base address within the
        // object.
        QVERIFY(&AppErrorManager() != static_cast<IAppErrorManager*>(app_.get()));
        QVERIFY(AppConfigHolder() == nullptr);
        app_.reset();
    }

    void theFrameHasTheFacesWidthAndIsTitled()
    {
        CMainFrame* frame = app_->MainFrame();
        QCOMPARE(frame->windowTitle(), QStringLiteral("VELMAR-AudioPlayer"));
        QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal limits fix the width, while the height below keeps some room to change.
        QCOMPARE(frame->minimumWidth(), frame->maximumWidth());
        QVERIFY(frame->maximumHeight() > frame->minimumHeight());
        QCOMPARE(frame->centralWidget()->size(), QSize(648, 533));
    }

    void firstStartChoseADevice()
    {
        // The machine has at least the capture devices; the first name by code units won.
        QVERIFY(!app_->GetConfig()->Device.value.empty());
        // The line breaks on both sides make this match a whole line, not the tail of another key
        // or the start of a longer device name.
        QVERIFY(test::ReadFile(home_->IniPath())
                    .contains("\nDevice=" +
                              QString::fromStdU16String(app_->GetConfig()->Device.value).toUtf8() +
                              "\n"));
    }

    void secondStartHandsOverItsFilesInOrder()
    {
        // The spy must exist before the second start, since the signal may already arrive while
        // RunSecond() turns the event loop.
        QSignalSpy received(app_->MainFrame(), &CMainFrame::filesReceived);
        // Earlier slots leave their rows behind, so the check is relative: with track 0 present,
        // the list must become 0, 2, 1. Handing over 2 before 1 also shows that nothing sorts
        // them.
        const QStringList before = PlaylistPaths();
        QCOMPARE(RunSecond({wav_[2], wav_[1]}), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), (QStringList{wav_[2], wav_[1]}));
        QCOMPARE(received.at(0).at(1).toInt(), 2);
        // Files given together keep the order in which they were given.
        QCOMPARE(PlaylistPaths(), before + (QStringList{wav_[2], wav_[1]}));
    }

    void flagsAreIgnoredAndRelativePathsResolved()
    {
        QSignalSpy received(app_->MainFrame(), &CMainFrame::filesReceived);
        // The second process runs inside the files' folder, so the bare name must arrive as the
        // full path of wav_[3].
        QCOMPARE(RunSecond({QStringLiteral("-x"), QStringLiteral("--dsd=native"),
                            QStringLiteral("track 3.wav")},
                           files_->path()),
                 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{wav_[3]});
    }

    void noArgumentsOnlyRaisesTheWindow()
    {
        QSignalSpy received(app_->MainFrame(), &CMainFrame::filesReceived);
        QSignalSpy raised(app_->MainFrame(), &CMainFrame::broughtToFront);
        QCOMPARE(RunSecond({QStringLiteral("-flag")}), 0);
        QTRY_COMPARE(raised.count(), 1);
        // Lets events still pending run first, so that a late filesReceived would be counted
        // before the check for zero.
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 0);
    }

    void copyDataRules()
    {
        QSignalSpy received(app_->MainFrame(), &CMainFrame::filesReceived);
        // dwData other than 0: answered, ignored.
        QCOMPARE(SendAside(1, Bytes(QStringLiteral("/no/such.wav"))), SendResult::kDelivered);
        // Delivers whatever is posted to the frame now; otherwise a count of zero could merely
        // mean that it was too early.
        QCoreApplication::sendPostedEvents(app_->MainFrame());
        QCOMPARE(received.count(), 0);
        // An odd byte count: the last byte is dropped.
        std::vector<std::uint8_t> odd = Bytes(QStringLiteral("/p/a||/p/b"));
        // The stray byte must not add a character to the second path.
        odd.push_back('Z');
        QCOMPARE(SendAside(0, odd), SendResult::kDelivered);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(),
                 (QStringList{QStringLiteral("/p/a"), QStringLiteral("/p/b")}));
    }

    void badPeersAreCutOffWithoutBlocking()
    {
        CInstanceServer* server = app_->InstanceServer();
        QSignalSpy refused(server, &CInstanceServer::refused);
        QSignalSpy received(app_->MainFrame(), &CMainFrame::filesReceived);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        // Connects and says nothing.
        const int silent = ConnectRaw();
        QVERIFY(silent >= 0);
        // Announces more than the limit.
        const int greedy = ConnectRaw();
        QVERIFY(greedy >= 0);
        // Two bytes over the limit is one UTF-16 unit too many, the smallest excess for whole
        // text. Only the header is sent, so the announced size alone must lead to the refusal.
        const std::vector<std::uint8_t> header =
            EncodeInstanceHeader({0, kInstanceMaxTextBytes + 2});
        QVERIFY(::send(greedy, header.data(), header.size(), MSG_NOSIGNAL) == 16);
        // Both peers must be refused: the greedy one for its size, the silent one for sending
        // nothing. The long timeout leaves time for the server to give up on the silent one.
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 2, 30000);
        QVERIFY(ticks > 0);  // the GUI kept running meanwhile
        char byte = 0;
        QCOMPARE(::recv(silent, &byte, 1, 0), ssize_t{0});  // closed, no answer
        ::close(silent);
        ::close(greedy);
        QCOMPARE(received.count(), 0);
        // A whole text at the limit is still taken.
        const QString longPath = QStringLiteral("/") + QString(kInstanceMaxTextBytes / 2 - 1, u'x');
        // The slash and the x's together make half the limit in units, which is exactly the limit
        // in bytes: for a limit of 100, 1 + 49 units give 100 bytes.
        QCOMPARE(SendAside(0, Bytes(longPath)), SendResult::kDelivered);
        QTRY_COMPARE(received.count(), 1);
    }

    void aPeerOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to send as another user");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const std::string socket = InstanceSocketPath().string();
        // Let the other user reach the socket at all, so the credential check decides.
        const QByteArray parent =
            QFile::encodeName(QFileInfo(QString::fromLocal8Bit(runtime)).absolutePath());
        ::chmod(parent.constData(), 0711);
        ::chmod(runtime.constData(), 0711);
        ::chmod(socket.c_str(), 0777);
        QSignalSpy refused(app_->InstanceServer(), &CInstanceServer::refused);
        QSignalSpy received(app_->MainFrame(), &CMainFrame::filesReceived);
        // A helper process of ours that drops to "nobody" before it sends.
        QProcess other;
        // The helper is this test program itself, started with --send-as and the numeric user id
        // 65534.
        other.setProgram(QCoreApplication::applicationFilePath());
        other.setArguments({QStringLiteral("--send-as"), QStringLiteral("65534"),
                            QString::fromStdString(socket), wav_[1]});
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        other.start();
        QVERIFY(other.waitForStarted(30000));
        // Waits by turning the event loop, as the server in this process has to handle the
        // helper's connection meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(other.state() == QProcess::NotRunning, 60000);
        ::chmod(parent.constData(), 0700);
        ::chmod(runtime.constData(), 0700);
        ::chmod(socket.c_str(), 0700);
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.exitCode(), 1);  // connected, then cut off
        QTRY_COMPARE(refused.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 0);
    }

    // Ends the toolkit that the other slots depend on, so nothing may run after it except
    // cleanupTestCase. The signal is checked without waiting, which requires CloseForSession() to
    // emit it before returning.
    void closingTheWindowEndsTheToolkit()
    {
        CMainFrame* frame = app_->MainFrame();
        QSignalSpy terminated(frame, &CMainFrame::toolkitTerminated);
        frame->CloseForSession();
        QCOMPARE(terminated.count(), 1);
        QVERIFY(!frame->ToolkitInitialized());
        QVERIFY(!TkGetPlaylist());
    }
};

VELMAR_APP_TEST(SingleInstanceTest);
#include "SingleInstanceTest.moc"
