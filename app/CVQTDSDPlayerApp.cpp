#include "app/CVQTDSDPlayerApp.h"

#include <QCoreApplication>
#include <clocale>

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

}  // namespace

CVQTDSDPlayerApp::CVQTDSDPlayerApp()
{
    std::setlocale(LC_ALL, "");
}

CVQTDSDPlayerApp::~CVQTDSDPlayerApp()
{
    ExitInstance();
}

bool CVQTDSDPlayerApp::InitInstance(const QStringList& arguments)
{
    if (lock_.TryAcquire(InstanceLockPath()))
        return FirstInstanceStart(arguments);
    return SecondInstanceStart(arguments);
}

bool CVQTDSDPlayerApp::FirstInstanceStart(const QStringList& arguments)
{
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
    if (info.Files().isEmpty())
        frame_->OpenAtStart({});

    frame_->show();
    ChooseDefaultDeviceIfNone();
    return true;
}

bool CVQTDSDPlayerApp::ProcessShellCommand(const CAppCommandLineInfo& info)
{
    if (info.CreateWindow() && !frame_) {
        frame_ = std::make_unique<CMainFrame>(bridge_.get());
        frame_->InitializeToolkit();
        TkSetFileDialogs(fileDialogs_.get());
        TkSetPlaylistFileSetting(playlistFileSetting_.get());
        TkApplySettings(EngineSettingsOf(*config_), false);
        mpris_ = std::make_unique<CAppMprisLink>(*frame_);
        mpris_->Start();
        // The window exists: from now on a second start finds it.
        server_ = std::make_unique<CInstanceServer>();
        if (server_->Listen(QString::fromStdString(InstanceSocketPath().string()))) {
            CMainFrame* frame = frame_.get();
            connect(server_.get(), &CInstanceServer::copyData, frame,
                    [frame](quint64 dwData, const QByteArray& payload) {
                        if (dwData == kCopyDataRaise)
                            frame->BringToFront();
                        else
                            frame->OnCopyData(dwData, payload);
                    });
        }
    }
    if (info.CreateWindow() && !frame_)
        return false;
    if (info.ShellCommand() != CAppCommandLineInfo::kShellCommandOpenFiles ||
        info.Files().isEmpty())
        return true;
    if (frame_) {
        // Our own window: the message goes straight to it.
        frame_->OpenAtStart(info.Files());
    } else {
        const QByteArray payload = FilesPayload(info.Files());
        SendInstanceMessage(InstanceSocketPath(), kCopyDataFileList,
                            std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                static_cast<std::size_t>(payload.size())));
    }
    return true;
}

bool CVQTDSDPlayerApp::SecondInstanceStart(const QStringList& arguments)
{
    // Finding the running window and bringing it forward is one request.
    if (SendInstanceMessage(InstanceSocketPath(), kCopyDataRaise, {}) != SendResult::kDelivered)
        return false;
    CAppCommandLineInfo info(false);
    info.Parse(arguments);
    ProcessShellCommand(info);
    return false;
}

void CVQTDSDPlayerApp::ChooseDefaultDeviceIfNone()
{
    if (!config_ || !config_->Device.value.empty())
        return;
    const std::u16string device = TkChooseDefaultDevice();
    if (device.empty())
        return;
    config_->Device.value = device;
    config_->Save();
    TkApplySettings(EngineSettingsOf(*config_), false);
}

void CVQTDSDPlayerApp::ExitInstance()
{
    if (server_)
        server_->Close();
    mpris_.reset();        // before the window it drives
    errorDialog_.reset();  // before its owner window
    frame_.reset();        // ends the toolkit if the window did not close first
    server_.reset();
    if (config_) {
        TkSetFileDialogs(nullptr);
        TkSetPlaylistFileSetting(nullptr);
        SetAppConfigHolder(nullptr);
        SetAppErrorManager(nullptr);
        SetAppMessageBox(nullptr);
    }
    lock_.Release();
}

void CVQTDSDPlayerApp::ReportError(const std::u16string& text)
{
    if (text.empty())
        return;
    QCoreApplication::postEvent(
        this, new CAppMessageEvent(kAppMsgError, 0, 0, QString::fromStdU16String(text)));
}

bool CVQTDSDPlayerApp::event(QEvent* event)
{
    if (static_cast<std::uint32_t>(event->type()) == kAppMsgError) {
        ShowError(static_cast<CAppMessageEvent*>(event)->Text());
        return true;
    }
    return QObject::event(event);
}

void CVQTDSDPlayerApp::ShowError(const QString& text)
{
    if (!errorDialog_)
        errorDialog_ = std::make_unique<CDlgErrorNotify>(frame_.get());
    errorDialog_->Append(text);
    errorDialog_->show();
    emit errorShown(text);
}

}  // namespace velmar
