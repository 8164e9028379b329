#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "app/settings/IAppConfigHolder.h"
#include "core/AppErrorManager.h"
#include "platform/CInstanceLock.h"

namespace velmar {

class CAppCommandLineInfo;
class CAppMprisLink;
class CAppConfigData;
class CConfigPlaylistFileSetting;
class CDlgErrorNotify;
class CEngineBridge;
class CInstanceServer;
class CMainFrame;
class CQtFileDialogs;

// The application: one running instance per user, the configuration and
// the error service. main() builds the QApplication, then this object, and
// runs the event loop when InitInstance answers true.
//
// ReportError may be called from any thread: the text is posted to this
// object as message 0x807C and shown on the GUI thread in the error window.
// Everything else runs on the GUI thread.
class CVQTDSDPlayerApp : public QObject, public IAppConfigHolder, public IAppErrorManager {
    Q_OBJECT
public:
    CVQTDSDPlayerApp();
    ~CVQTDSDPlayerApp() override;

    // arguments: without the program name. True: run the event loop.
    bool InitInstance(const QStringList& arguments);
    void ExitInstance();

    std::shared_ptr<CAppConfigData>& GetConfig() override { return config_; }
    void ReportError(const std::u16string& text) override;

    bool IsFirstInstance() const { return lock_.Held(); }
    CMainFrame* MainFrame() const { return frame_.get(); }
    CDlgErrorNotify* ErrorDialog() const { return errorDialog_.get(); }
    CInstanceServer* InstanceServer() const { return server_.get(); }
    CEngineBridge* Bridge() const { return bridge_.get(); }
    CAppMprisLink* Mpris() const { return mpris_.get(); }

signals:
    // An error text reached the error window.
    void errorShown(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    enum class HandOffResult {
        kDone,         // the running instance took the request
        kBecameFirst,  // it ended meanwhile and the lock is ours
        kFailed,       // why says what went wrong
    };
    // listen: answer later starts on the socket. notice: shown once the
    // window is up (why this start is on its own).
    bool FirstInstanceStart(const QStringList& arguments, bool listen, const QString& notice);
    HandOffResult HandOff(const QStringList& arguments, QString* why);
    void StartListening();
    bool ProcessShellCommand(const CAppCommandLineInfo& info);
    void ChooseDefaultDeviceIfNone();
    void ShowError(const QString& text);

    std::shared_ptr<CAppConfigData> config_;
    CInstanceLock lock_;
    bool listen_ = false;
    std::unique_ptr<CEngineBridge> bridge_;
    std::unique_ptr<CQtFileDialogs> fileDialogs_;
    std::unique_ptr<CConfigPlaylistFileSetting> playlistFileSetting_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CInstanceServer> server_;
    std::unique_ptr<CDlgErrorNotify> errorDialog_;
    std::unique_ptr<CAppMprisLink> mpris_;
};

}  // namespace velmar
