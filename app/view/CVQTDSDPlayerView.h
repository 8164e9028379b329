#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/controls/CSeekControlHelper.h"
#include "app/controls/ISeekControlEventListener.h"
#include "app/controls/ISeekbarSliderCtrlEventListener.h"

class QMessageBox;
class QLabel;
class QProgressBar;

namespace velmar {

class CCustomButton;
class CEngineBridge;
class CLcdDisplayAreaCtrl;
class CMainMenu;
class CExListCtrl;
class CSeekbarSliderCtrl;
class IListControl;
class IPlaylistViewCtrl;

// The main window's face: 648 x 533 pixels holding the playlist, the seek bar,
// the loading bar, the LCD and the five transport buttons. It turns menu
// commands and control events into toolkit calls and shows the toolkit's
// reports, which the engine bridge delivers on the GUI thread. What only the
// frame shows (elapsed time, loading percent) is posted to the frame as the
// system's messages. GUI thread only.
class CVQTDSDPlayerView : public QWidget,
                          public ISeekControlEventListener,
                          public ISeekbarSliderCtrlEventListener {
    Q_OBJECT
public:
    static constexpr int kWidth = 648;
    static constexpr int kHeight = 533;
    // Face rows from here down move with a taller window; the band between
    // is the face's row here, stretched (the playlist covers most of it).
    static constexpr int kStretchRow = 400;
    enum class MenuState { kStopped, kPlaying, kPaused };

    // frame: the main window (messages for it are posted there).
    CVQTDSDPlayerView(CEngineBridge* bridge, QWidget* frame, QWidget* parent = nullptr);
    ~CVQTDSDPlayerView() override;

    IListControl* ListControl() const;
    IPlaylistViewCtrl* PlaylistViewCtrl() const;

    // After TkInitialize: places and sets up everything and the frame.
    void InitialUpdate(CMainMenu* menu);
    // The frame is closing: stores the window position and the settings.
    void SaveOnClose();

    void OnCommand(int id);
    // True: go on with a command that replaces the playlist or ends the program.
    bool ConfirmDiscardPlaylist();
    // A box with string `stringId` that only its buttons answer.
    int ShowMessage(std::uint32_t stringId, int buttons, int icon);
    void OnLoadingProgress(int percent);
    void UpdateWindowTitle(int percent);
    void OnSeekBarTime(std::int32_t trackSeconds);
    // The last session's selection and play position: the row is selected
    // and shown; when that track is next started it goes on at `seconds`.
    void RestoreSession(std::int32_t selectedRow, std::int32_t playingRow, std::int32_t seconds);
    // The playing track's elapsed seconds as last reported (0 when stopped).
    std::int32_t TrackSeconds() const { return trackSeconds_; }

    // The CD removal watch: the drive's media probe (tests replace it).
    void SetCdMediaProbe(std::function<bool(const QString&)> probe);
    void SetCdDrive(const QString& drive) { cdDrive_ = drive; }
    // The 32-bit millisecond tick of the seek-bar rule (tests replace it).
    void SetTickSource(std::function<std::uint32_t()> tick) { tick_ = std::move(tick); }

    // Parts, for the frame and the tests.
    CLcdDisplayAreaCtrl* Lcd() const { return lcd_; }
    // The playing track's format under the LCD; empty when stopped.
    QLabel* FormatLine() const { return formatLine_; }
    CSeekbarSliderCtrl* SeekBar() const { return seekBar_; }
    QProgressBar* LoadingBar() const { return progress_; }
    CExListCtrl* Playlist() const { return playlist_.get(); }
    CCustomButton* Button(int commandId) const;
    int PlayingIndex() const { return playingIndex_; }
    bool Playing() const { return playing_ != 0; }
    bool CdMode() const { return cdMode_ != 0; }
    MenuState CurrentMenuState() const { return menuState_; }

    // ISeekControlEventListener
    void OnSeekTrack(int position, int dragging) override;
    void OnSeekStart(int position) override;
    void OnSeekEnd(int position) override;
    // ISeekbarSliderCtrlEventListener
    void OnDragStateChanged(int dragging) override;

signals:
    // A message box opened (tests answer it through its buttons).
    void messageBoxShown(QMessageBox* box, std::uint32_t stringId);
    // After a play-state or playlist report was shown.
    void stateChanged();
    // The elapsed seconds of the playing track; a seek the user asked for.
    void positionChanged(int trackSeconds);
    void seekRequested(int seconds);
    // Paths the user chose to add (Add folder); the frame adds them.
    void pathsGiven(const QStringList& paths);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The list's keys (arrows, pages, Home, End, Delete) that reach the face
    // go to the playlist, once.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The playlist and the loading bar follow the face's height.
    void PlaceForHeight();
    // Pause shown on the face: the Pause button held down, the time blinking.
    void ShowPaused(bool paused);
    void OnStarted(quint32 lengthSeconds, qint32 index, bool userFlag);
    void OnStopped(int cdMode);
    void OnPauseChanged(bool resumed);
    void OnPlayTime(int trackSeconds, int playlistSeconds);
    void OnPlaylistChanged(int kind);
    void OnTrackTitle(bool userFlag);
    void ApplyMenuState(MenuState state);
    void SetChecked(int id, bool checked);
    void SetEnabled(int id, bool enabled);
    void SetOrderCheck(int id);
    void PostTotal(std::uint32_t playlistSeconds);
    void PostToFrame(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam = 0);
    void ShowContextMenu(QPoint viewportPoint);
    void ConfigureDevice();
    // Seeks the playing track by `seconds` from where it is, within the track.
    void SeekBy(int seconds);
    void PlaceFrame();
    void PollCdMedia();
    void StoreColumnWidths();
    void DeselectAll();
    std::uint32_t Tick() const;

    CEngineBridge* bridge_;
    QPointer<QWidget> frame_;
    CMainMenu* menu_ = nullptr;
    std::int32_t playing_ = 0;
    std::uint32_t playingLength_ = 0;
    std::int32_t playingIndex_ = -1;
    std::int32_t cdMode_ = 0;
    QString cdDrive_;
    std::uint32_t lastSeekTouch_ = 0;
    QImage face_;
    std::array<CCustomButton*, 5> buttons_{};
    CSeekbarSliderCtrl* seekBar_ = nullptr;
    CSeekControlHelper seekHelper_;
    std::unique_ptr<CExListCtrl> playlist_;
    QProgressBar* progress_ = nullptr;
    CLcdDisplayAreaCtrl* lcd_ = nullptr;
    QLabel* formatLine_ = nullptr;
    QTimer blinkTimer_;
    MenuState menuState_ = MenuState::kStopped;
    QTimer cdTimer_;
    std::function<bool(const QString&)> cdProbe_;
    std::function<std::uint32_t()> tick_;
    bool saved_ = false;
    bool forwardingKey_ = false;
    std::int32_t trackSeconds_ = 0;
    std::int32_t resumeRow_ = -1;
    std::int32_t resumeSeconds_ = 0;
};

}  // namespace velmar
