// VELMAR-AudioPlayer: builds the Qt application and hands over to the
// application object.
#include <QApplication>
#include <QIcon>

#include "app/CEventLoopProbe.h"
#include "app/CMainFrame.h"
#include "app/CQuitSignals.h"
#include "app/CVQTDSDPlayerApp.h"
#include "app/playlist/PathLists.h"
#include "app/resources/StringTable.h"

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    velmar::CEventLoopProbe::StartFromEnvironment();
    velmar::EnsureAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmar/icon.svg")));
    QApplication::setDesktopFileName(QStringLiteral("velmar-audioplayer"));
    // Qt has taken its own options out of argv; the rest are read as bytes,
    // because a file name need not be UTF-8.
    const QStringList arguments = velmar::ArgumentPaths(argc, argv);

    velmar::CVQTDSDPlayerApp app;
    if (!app.InitInstance(arguments))
        return 0;
    // A session that ends closes the window like the user would.
    velmar::CQuitSignals quitSignals;
    QObject::connect(&quitSignals, &velmar::CQuitSignals::quitRequested, app.MainFrame(),
                     &velmar::CMainFrame::CloseForSession);
    QObject::connect(app.MainFrame(), &velmar::CMainFrame::toolkitTerminated, &qt,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}
