#pragma once

#include <QObject>
#include <memory>

#include "app/mpris/MprisState.h"

namespace velmar {

class CMainFrame;
class CMprisService;

// Joins the desktop's media controls to the main window: the service's
// commands run the same toolkit calls as the menus, and the view's reports
// become the service's state and position. Started with the window; without
// a session bus it says so once and the program runs on. GUI thread only.
class CAppMprisLink : public QObject, public IMprisCommands {
    Q_OBJECT
public:
    explicit CAppMprisLink(CMainFrame& frame);
    ~CAppMprisLink() override;

    // Registers on the session bus; false when there is none (logged once).
    bool Start();
    CMprisService& Service() { return *service_; }
    // The state as the view shows it now.
    MprisState CurrentState() const;

    void Play() override;
    void Pause() override;
    void PlayPause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void SeekTo(qint64 positionUs) override;
    void SetShuffle(bool shuffle) override;
    void SetLoop(MprisLoop loop) override;
    void OpenFiles(const QStringList& paths) override;
    void Raise() override;
    void Quit() override;

private:
    void Refresh();

    CMainFrame& frame_;
    std::unique_ptr<CMprisService> service_;
};

}  // namespace velmar
