/*
 * Runs the start and end of the program. InitInstance tries for the instance lock: with it, this
 * process builds the settings, the bridge and the window and listens on the socket; when another
 * process holds it, HandOff passes the files there. Where neither works, the window opens on its
 * own with a notice. Errors are queued to this object and gathered in one error window.
 * ExitInstance takes things down in an order that follows which object uses which.
 */
#include "app/CVQTDSDPlayerApp.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <clocale>
#include <cstdio>

#include "app/AppMessages.h"
#include "app/CAppCommandLineInfo.h"
#include "app/CAppMessageEvent.h"
#include "app/CAppMprisLink.h"
#include "app/CInstanceServer.h"
#include "app/CMainFrame.h"
#include "app/dialogs/CDlgErrorNotify.h"
#include "app/dialogs/CQtFileDialogs.h"
#include "app/engine/CEngineBridge.h"
#include "app/playlist/PathLists.h"
#include "app/settings/CConfigPlaylistFileSetting.h"
#include "frontend/CAppConfigData.h"
#include "frontend/ConfigStore.h"
#include "platform/AppFolders.h"
#include "platform/InstanceMessage.h"
#include "platform/InstancePaths.h"
#include "toolkit/DefaultDevice.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

// The paths as a list: a "|" in a name stays part of that name.
QByteArray FilesPayload(const QStringList& files)
{
    const std::vector<std::uint8_t> bytes = EncodeInstanceText(JoinPathList(files));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Why a window with no lock or socket of its own cannot be found by later starts.
QString UnfindableNotice(const std::string& why)
{
    return QStringLiteral(
               "Other starts cannot find this window (%1): each start opens a "
               "window of its own.")
        .arg(QString::fromStdString(why));
}

}  // namespace

CVQTDSDPlayerApp::CVQTDSDPlayerApp()
{
    std::setlocale(LC_ALL, "");
}

CVQTDSDPlayerApp::~CVQTDSDPlayerApp()
{
    ExitInstance();
}

// False means no event loop is wanted, as when the running instance took the request. Listening is
// asked for only in the two cases where this process holds the lock, so two windows do not compete
// for one socket path.
bool CVQTDSDPlayerApp::InitInstance(const QStringList& arguments)
{
    std::string why;
    const std::filesystem::path folder = InstanceRuntimeFolder(&why);
    if (folder.empty())
        return FirstInstanceStart(arguments, false, UnfindableNotice(why));
    switch (lock_.Acquire(InstanceLockPath(), &why)) {
        case CInstanceLock::Outcome::kAcquired:
            return FirstInstanceStart(arguments, true, {});
        case CInstanceLock::Outcome::kUnavailable:
            return FirstInstanceStart(arguments, false, UnfindableNotice(why));
        case CInstanceLock::Outcome::kHeldElsewhere:
            break;
    }
    QString failure;
    switch (HandOff(arguments, &failure)) {
        case HandOffResult::kDone:
            return false;
        case HandOffResult::kBecameFirst:
            return FirstInstanceStart(arguments, true, {});
        case HandOffResult::kFailed:
            break;
    }
    // The other process still holds the lock, so this window opens without listening, but the
    // user's files are not lost.
    return FirstInstanceStart(
        arguments, false,
        QStringLiteral("The running VELMAR-AudioPlayer could not be reached (%1): this window "
                       "opened on its own.")
            .arg(failure));
}

bool CVQTDSDPlayerApp::FirstInstanceStart(const QStringList& arguments, bool listen,
                                          const QString& notice)
{
    listen_ = listen;
    config_ = BuildConfigStore(ConfigFolder());
    SetAppConfigHolder(this);
    SetAppErrorManager(this);

    bridge_ = std::make_unique<CEngineBridge>();
    SetAppMessageBox(bridge_.get());
    fileDialogs_ = std::make_unique<CQtFileDialogs>();
    playlistFileSetting_ = std::make_unique<CConfigPlaylistFileSetting>();

    CAppCommandLineInfo info(true);
    info.Parse(arguments);
    if (!ProcessShellCommand(info))
        return false;
    // Files were already opened by ProcessShellCommand; the empty list asks the frame for the last
    // session's list instead.
    if (info.Files().isEmpty())
        frame_->OpenAtStart({});

    // ReportError only queues its text, so the notice below appears once events are processed,
    // after the window was shown.
    frame_->show();
    if (!notice.isEmpty())
        ReportError(notice.toStdU16String());
    ChooseDefaultDeviceIfNone();
    return true;
}

void CVQTDSDPlayerApp::StartListening()
{
    server_ = std::make_unique<CInstanceServer>();
    const std::filesystem::path socket = InstanceSocketPath();
    struct stat st {};
    QString problem;
    // lstat does not follow links, so a symbolic link at this path also counts as in the way. A
    // path that does not exist goes on to Listen.
    if (::lstat(socket.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
        problem = QStringLiteral("%1 is in the way and is not a socket")
                      .arg(QString::fromStdString(socket.string()));
    else if (!server_->Listen(QString::fromStdString(socket.string())))
        problem = QStringLiteral("%1: %2").arg(QString::fromStdString(socket.string()),
                                               server_->ErrorText());
    if (!problem.isEmpty()) {
        ReportError(QStringLiteral("Other starts cannot hand files to this window (%1): each "
                                   "start opens a window of its own.")
                        .arg(problem)
                        .toStdU16String());
        return;
    }
    CMainFrame* frame = frame_.get();
    // The frame is the context object, so the connection goes when the frame does and the captured
    // pointer is not used afterwards.
    connect(server_.get(), &CInstanceServer::copyData, frame,
            [frame](quint64 dwData, const QByteArray& payload) {
                if (dwData == kCopyDataRaise)
                    frame->BringToFront();
                else
                    frame->OnCopyData(dwData, payload);
            });
}

bool CVQTDSDPlayerApp::ProcessShellCommand(const CAppCommandLineInfo& info)
{
    // The toolkit is started before it is given the dialogs, the playlist setting and the stored
    // settings. A later call finds the frame and skips all of this.
    if (info.CreateWindow() && !frame_) {
        frame_ = std::make_unique<CMainFrame>(bridge_.get());
        frame_->InitializeToolkit();
        TkSetFileDialogs(fileDialogs_.get());
        TkSetPlaylistFileSetting(playlistFileSetting_.get());
        TkApplySettings(EngineSettingsOf(*config_), false);
        mpris_ = std::make_unique<CAppMprisLink>(*frame_);
        mpris_->Start();
        // The window exists: from now on a second start finds it.
        if (listen_)
            StartListening();
    }
    if (info.CreateWindow() && !frame_)
        return false;
    if (frame_ && info.ShellCommand() == CAppCommandLineInfo::kShellCommandOpenFiles &&
        !info.Files().isEmpty())
        frame_->OpenAtStart(info.Files());
    return true;
}

// Raises the running window first, then sends the files if there are any. The loop covers a lock
// holder that has no socket yet and one that is just ending. About 200 rounds fit at most, 10 s at
// 50 ms each; the deadline is checked only between sends, so a slow send can run past it.
CVQTDSDPlayerApp::HandOffResult CVQTDSDPlayerApp::HandOff(const QStringList& arguments,
                                                          QString* why)
{
    const std::filesystem::path socket = InstanceSocketPath();
    const QString socketName = QString::fromStdString(socket.string());
    // The first instance takes the lock before its window exists: give a
    // starting one time to listen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Finding the running window and bringing it forward is one request.
        const SendResult raised = SendInstanceMessage(socket, kCopyDataRaise, {});
        if (raised == SendResult::kDelivered)
            break;
        // This result ends the wait at once. The limit is shown in whole seconds, rounded down:
        // 1500 ms would read as 1 s.
        if (raised == SendResult::kFailed) {
            *why = QStringLiteral("it did not answer on %1 within %2 s")
                       .arg(socketName)
                       .arg(kInstanceSendTimeoutMs / 1000);
            return HandOffResult::kFailed;
        }
        // A file of another kind will not start to answer, so the wait ends now instead of using
        // up the 10 s.
        struct stat st {};
        if (::lstat(socket.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
            *why = QStringLiteral("%1 is in the way and is not a socket").arg(socketName);
            return HandOffResult::kFailed;
        }
        if (lock_.TryAcquire(InstanceLockPath()))
            return HandOffResult::kBecameFirst;  // it ended meanwhile
        if (std::chrono::steady_clock::now() >= deadline) {
            *why = QStringLiteral("it holds the instance lock but does not listen on %1")
                       .arg(socketName);
            return HandOffResult::kFailed;
        }
        QThread::msleep(50);
    }
    CAppCommandLineInfo info(false);
    info.Parse(arguments);
    if (info.ShellCommand() != CAppCommandLineInfo::kShellCommandOpenFiles ||
        info.Files().isEmpty())
        return HandOffResult::kDone;
    const QByteArray payload = FilesPayload(info.Files());
    const SendResult sent = SendInstanceMessage(
        socket, kCopyDataFileList,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                      static_cast<std::size_t>(payload.size())));
    // If this send fails, the running window has already come forward, and InitInstance still
    // opens a second one with the files.
    if (sent == SendResult::kDelivered)
        return HandOffResult::kDone;
    *why = QStringLiteral("it did not take the files on %1").arg(socketName);
    return HandOffResult::kFailed;
}

void CVQTDSDPlayerApp::ChooseDefaultDeviceIfNone()
{
    if (!config_ || !config_->Device.value.empty())
        return;
    // An empty answer is not stored, so the next start asks again. A device found is saved and
    // then applied, since the settings given to the toolkit in ProcessShellCommand still had none.
    const std::u16string device = TkChooseDefaultDevice();
    if (device.empty())
        return;
    config_->Device.value = device;
    config_->Save();
    TkApplySettings(EngineSettingsOf(*config_), false);
}

void CVQTDSDPlayerApp::ExitInstance()
{
    // The server closes before the frame goes, because its messages are delivered to that frame.
    if (server_)
        server_->Close();
    mpris_.reset();        // before the window it drives
    errorDialog_.reset();  // before its owner window
    frame_.reset();        // ends the toolkit if the window did not close first
    server_.reset();
    // FirstInstanceStart fills config_, so a start that handed its files over skips this. The
    // pointers are cleared after the frame has gone and before the objects behind them, which are
    // members, are destroyed.
    if (config_) {
        TkSetFileDialogs(nullptr);
        TkSetPlaylistFileSetting(nullptr);
        SetAppConfigHolder(nullptr);
        SetAppErrorManager(nullptr);
        SetAppMessageBox(nullptr);
    }
    // Released last, so that a waiting start gets the lock only when this window and its socket
    // are done; HandOff in that process then returns kBecameFirst.
    lock_.Release();
}

void CVQTDSDPlayerApp::ReportError(const std::u16string& text)
{
    if (text.empty())
        return;
    // The event queue takes ownership and deletes the event, so it has to be made with new.
    QCoreApplication::postEvent(
        this, new CAppMessageEvent(kAppMsgError, 0, 0, QString::fromStdU16String(text)));
}

bool CVQTDSDPlayerApp::event(QEvent* event)
{
    // The cast relies on this type number being posted as a CAppMessageEvent, as ReportError does.
    if (static_cast<std::uint32_t>(event->type()) == kAppMsgError) {
        ShowError(static_cast<CAppMessageEvent*>(event)->Text());
        return true;
    }
    return QObject::event(event);
}

void CVQTDSDPlayerApp::ShowError(const QString& text)
{
    // Also for a start from a terminal, and for the tests.
    std::fprintf(stderr, "VELMAR-AudioPlayer: %s\n", text.toLocal8Bit().constData());
    // Made at the first error and then reused, so later texts join the earlier ones.
    if (!errorDialog_)
        errorDialog_ = std::make_unique<CDlgErrorNotify>(frame_.get());
    errorDialog_->Append(text);
    errorDialog_->show();
    emit errorShown(text);
}

}  // namespace velmar
