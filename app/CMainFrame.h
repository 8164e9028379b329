#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace velmar {

class CEngineBridge;
class CMainMenu;
class CSessionList;
class CSessionWriter;
class CVQTDSDPlayerView;

// The main window: a fixed-size frame (no resizing, no maximise) around the
// view, with the main menu; the view sets the title. It starts the toolkit
// when it is initialised and ends it when it closes; a close from the window
// system (title-bar button, Alt+F4) first asks whether a changed playlist may
// go. It shows the elapsed time and the loading percent the view posts. It receives the other
// instances' file lists (copy-data, then message 0x8080 posted to itself) and hands them to the
// toolkit. User-interface thread only.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The face the view fills (client pixels).
    static constexpr int kFaceWidth = 648;
    static constexpr int kFaceHeight = 533;

    explicit CMainFrame(CEngineBridge* bridge, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // TkInitialize with the bridge and the playlist; false when it fails.
    bool InitializeToolkit();
    bool ToolkitInitialized() const { return initialized_; }

    // The copy-data message: a dwData other than 0 is ignored; cbData / 2
    // units are taken, so an odd last byte is dropped.
    void OnCopyData(std::uint64_t dwData, const QByteArray& payload);
    // The files of the command line, or the last session's list when there are
    // none. A list that is exactly one playlist file counts as loaded, not
    // changed.
    void OpenAtStart(const QStringList& files);
    // Paths given to the window, added at the end in the order given, each
    // folder as its tracks at any depth in natural order; the number of
    // tracks added. asLoaded: the list is what was loaded, not a change.
    int AddPaths(const QStringList& paths, bool asLoaded = false);
    // Writes the list, the selected row and the play position for the next
    // start: now, after any write still running (at the close), or handed to
    // the session writer's thread (inBackground, soon after every change of
    // the list). A failure is shown once.
    void SaveSession(bool inBackground = false);
    // Brings the window to the front (a second start without files).
    void BringToFront();
    // Closes without asking about the playlist (the session ends).
    void CloseForSession();

    CVQTDSDPlayerView* View() const { return view_; }
    CMainMenu* Menu() const { return menu_; }

signals:
    // After the paths of one message went to the toolkit.
    void filesReceived(const QStringList& paths, int tracksAdded);
    void broughtToFront();
    void toolkitTerminated();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ScheduleSessionSave();
    void ReportSessionFailure(const QString& error);
    // announce: emit toolkitTerminated.
    void Terminate(bool announce = true);
    void UpdateRemoveFiles();
    // Once per run: the settings file could not be written at the close.
    void TellSettingsNotKept();

    CEngineBridge* bridge_;
    CVQTDSDPlayerView* view_ = nullptr;
    CMainMenu* menu_ = nullptr;
    std::unique_ptr<CSessionList> session_;
    // After session_: it writes from that list, and goes first.
    std::unique_ptr<CSessionWriter> sessionWriter_;
    bool sessionPending_ = false;
    bool sessionFailureShown_ = false;
    bool closeConfirmed_ = false;
    bool sessionEnding_ = false;
    bool settingsFailureShown_ = false;
    bool initialized_ = false;
};

}  // namespace velmar
