// One program for the GUI's QTest classes: the first argument names the
// class to run, the rest go to QTest. Every run gets private runtime, config
// and data folders and the Fusion style on the offscreen platform.
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "AppTestRegistry.h"
#include "platform/InstanceMessage.h"

namespace {

// A helper mode for the single-instance tests: sends one copy-data text to a
// socket as another user. Exit 0 delivered, 1 refused or timed out, 2 nobody
// listening, 3 the user could not be taken.
int SendAs(const char* uid, const char* socket, const char* text)
{
    const auto id = static_cast<uid_t>(std::strtoul(uid, nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
        return 3;
    const std::vector<std::uint8_t> payload =
        velmar::EncodeInstanceText(QString::fromLocal8Bit(text).toStdU16String());
    switch (velmar::SendInstanceMessage(socket, 0, payload)) {
        case velmar::SendResult::kDelivered:
            return 0;
        case velmar::SendResult::kNoReceiver:
            return 2;
        default:
            return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--send-as") == 0)
        return SendAs(argv[2], argv[3], argv[4]);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/velmar-app-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        ::setenv(name, QFile::encodeName(folder).constData(), 1);
    }
    // No session bus of the user's: the program's media-control service must
    // find none (and must not start one through X11 under xvfb-run).
    const QString noBus = QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus"));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(noBus).constData(), 1);
    if (::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const velmar::test::AppTestEntry& entry : velmar::test::AppTests()) {
        if (which == QLatin1String(entry.name)) {
            std::unique_ptr<QObject> test = entry.make();
            QStringList args{QString::fromLocal8Bit(argv[0])};
            for (int i = 2; i < argc; ++i)
                args << QString::fromLocal8Bit(argv[i]);
            return QTest::qExec(test.get(), args);
        }
    }
    std::fprintf(stderr, "usage: app_tests CLASS [QTest options]; classes:\n");
    for (const velmar::test::AppTestEntry& entry : velmar::test::AppTests())
        std::fprintf(stderr, "  %s\n", entry.name);
    return 2;
}
