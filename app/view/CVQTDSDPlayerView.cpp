/*
 * Draws the player's face, lays out its controls and sits between the user and the toolkit.
 * Buttons, keys and the context menu lead to OnCommand, which calls the toolkit; the bridge's
 * signals come back as the On... handlers, which update menu, seek bar, LCD and title. Seeks are
 * posted to the view itself as kViewMsgSeek and carried out in event(), and news for the frame is
 * posted too. playing_, playingIndex_, cdMode_ and menuState_ are the state these paths share.
 * InitialUpdate has to follow the constructor, since it places the controls and loads their
 * images.
 */
#include "app/view/CVQTDSDPlayerView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "app/AppMessages.h"
#include "app/CAppMessageEvent.h"
#include "app/CMainMenu.h"
#include "app/controls/CCustomButton.h"
#include "app/controls/CLcdDisplayAreaCtrl.h"
#include "app/controls/CSeekbarSliderCtrl.h"
#include "app/controls/PngResource.h"
#include "app/engine/CEngineBridge.h"
#include "app/playlist/CExListCtrl.h"
#include "app/playlist/PathLists.h"
#include "app/resources/StringTable.h"
#include "app/settings/IAppConfigHolder.h"
#include "app/view/CdMediaProbe.h"
#include "app/view/SavedPosition.h"
#include "app/view/SeekThumbRule.h"
#include "app/view/TimeText.h"
#include "app/view/ViewDialogs.h"
#include "app/view/WindowTitle.h"
#include "frontend/CAppConfigData.h"
#include "frontend/ConfigStore.h"
#include "frontend/TrackFormatText.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/Toolkit.h"

namespace velmar {

namespace {

constexpr int kFaceBitmap = 300;
// Transport buttons in the order the view keeps them, with their places.
struct ButtonPlace {
    int id;
    QPoint at;
};
// The constructor and InitialUpdate walk this table and buttons_ with the same index, so an entry
// added or removed here needs the same change to the size of buttons_.
constexpr ButtonPlace kButtonPlaces[] = {
    {kCmdStop, {527, 77}},     {kCmdPlay, {476, 75}}, {kCmdPause, {425, 75}},
    {kCmdPrevious, {366, 75}}, {kCmdNext, {577, 75}},
};

// Returns nullptr when there is no holder or no configuration, so callers test the result before
// using it. The pointer is borrowed from the holder's shared_ptr.
CAppConfigData* Config()
{
    IAppConfigHolder* holder = AppConfigHolder();
    return holder != nullptr && holder->GetConfig() ? holder->GetConfig().get() : nullptr;
}

// The clock starts at the first call. The value wraps after about 49.7 days, but an unsigned
// 32-bit difference stays right across the wrap: 5 minus 4294967290 gives 11 ms.
std::uint32_t MonotonicTick()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The system's tick: milliseconds in 32 bits, wrapping.
    return static_cast<std::uint32_t>(clock.elapsed());
}

}  // namespace

// Creates the child controls and connects them, but gives them no places or images yet. A null
// bridge is allowed and leaves the view without engine signals. The tick source and the CD probe
// start with the real ones and are held as members so that they can be replaced.
CVQTDSDPlayerView::CVQTDSDPlayerView(CEngineBridge* bridge, QWidget* frame, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      frame_(frame),
      cdProbe_(CdMediaPresent),
      tick_(MonotonicTick)
{
    setObjectName(QStringLiteral("view"));
    // As wide as designed; taller when the user makes the window so.
    setFixedWidth(kWidth);
    setMinimumHeight(kHeight);
    // Qt does not erase the background for an opaque widget, so paintEvent has to cover the whole
    // area in each of its branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
    playlist_ = MakePlaylistControl(this);
    seekBar_ = new CSeekbarSliderCtrl(this);
    seekBar_->setObjectName(QStringLiteral("seekbar"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("loading"));
    progress_->setTextVisible(false);
    lcd_ = new CLcdDisplayAreaCtrl(this);
    lcd_->setObjectName(QStringLiteral("lcd"));
    formatLine_ = new QLabel(this);
    formatLine_->setObjectName(QStringLiteral("formatLine"));
    {
        QPalette palette = formatLine_->palette();
        palette.setColor(QPalette::WindowText, QColor(0xc8, 0xc8, 0xc8));
        formatLine_->setPalette(palette);
        QFont font = formatLine_->font();
        font.setPixelSize(12);
        formatLine_->setFont(font);
    }
    // Each timeout flips the digits, so a full blink takes one second. ShowPaused starts and stops
    // this timer.
    blinkTimer_.setInterval(500);
    connect(&blinkTimer_, &QTimer::timeout, this,
            [this] { lcd_->SetDigitsShown(!lcd_->DigitsShown()); });
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = new CCustomButton(kButtonPlaces[i].id, this);
        buttons_[i]->setObjectName(QStringLiteral("button%1").arg(kButtonPlaces[i].id));
        // Copied into a local so that the lambda keeps this button's id and does not depend on the
        // loop variable.
        const int id = kButtonPlaces[i].id;
        connect(buttons_[i], &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    seekHelper_.SetListener(this);

    if (bridge_ != nullptr) {
        connect(bridge_, &CEngineBridge::started, this, &CVQTDSDPlayerView::OnStarted);
        connect(bridge_, &CEngineBridge::stopped, this, &CVQTDSDPlayerView::OnStopped);
        connect(bridge_, &CEngineBridge::pauseChanged, this, &CVQTDSDPlayerView::OnPauseChanged);
        connect(bridge_, &CEngineBridge::playTime, this, &CVQTDSDPlayerView::OnPlayTime);
        connect(bridge_, &CEngineBridge::playlistChanged, this,
                &CVQTDSDPlayerView::OnPlaylistChanged);
        // Only the user flag matters here; the title text is dropped because UpdateWindowTitle
        // reads the track from the playlist.
        connect(bridge_, &CEngineBridge::trackTitle, this,
                [this](const QString&, bool userFlag) { OnTrackTitle(userFlag); });
        connect(bridge_, &CEngineBridge::loadingProgress, this,
                [this](int percent) { PostToFrame(kAppMsgLoading, percent); });
    }
    connect(seekBar_, &CSeekbarSliderCtrl::scrolled, this,
            [this](int code) { seekHelper_.OnHScroll(code, *seekBar_); });
    connect(playlist_.get(), &CExListCtrl::itemDoubleClicked, this, [](int row) {
        if (row >= 0)
            TkPlayItem(row);
    });
    connect(playlist_.get(), &CExListCtrl::deletePressed, this, [] { TkPlaylistKeyDown(); });
    connect(playlist_.get(), &CExListCtrl::contextRequested, this,
            &CVQTDSDPlayerView::ShowContextMenu);
    connect(playlist_.get(), &CExListCtrl::columnWidthsChanged, this,
            &CVQTDSDPlayerView::StoreColumnWidths);
    // A dropped folder brings its tracks; the toolkit puts the drop in order.
    connect(playlist_.get(), &CExListCtrl::FilesDropped, this,
            [](const QStringList& paths) { TkDropFiles(ExpandFolders(paths)); });
    // Only the interval is set here. InitialUpdate starts the timer and SaveOnClose stops it.
    cdTimer_.setInterval(1000);
    connect(&cdTimer_, &QTimer::timeout, this, &CVQTDSDPlayerView::PollCdMedia);
}

CVQTDSDPlayerView::~CVQTDSDPlayerView() = default;

IListControl* CVQTDSDPlayerView::ListControl() const
{
    return playlist_->List();
}

IPlaylistViewCtrl* CVQTDSDPlayerView::PlaylistViewCtrl() const
{
    return playlist_->ViewCtrl();
}

// Looks the button up by command id; an id that is not one of the transport buttons gives nullptr.
CCustomButton* CVQTDSDPlayerView::Button(int commandId) const
{
    for (CCustomButton* b : buttons_)
        if (b->CommandId() == commandId)
            return b;
    return nullptr;
}

// Falls back to the real clock when tick_ is empty, because calling an empty std::function throws.
std::uint32_t CVQTDSDPlayerView::Tick() const
{
    return tick_ ? tick_() : MonotonicTick();
}

// Second stage of construction, run once the menu exists. The engine settings are applied twice:
// with false before anything is set up, and with true when the list, the play modes and the menu
// state are in place. Without a configuration the playlist view setup and the stored modes are
// skipped, while the controls are still placed.
void CVQTDSDPlayerView::InitialUpdate(CMainMenu* menu)
{
    menu_ = menu;
    CAppConfigData* config = Config();
    if (config != nullptr)
        TkApplySettings(EngineSettingsOf(*config), false);
    UpdateWindowTitle(-1);
    // Comes before the children are placed, because it may resize the frame and the progress bar's
    // place below depends on height().
    PlaceFrame();

    face_ = LoadBitmapResource(kFaceBitmap, devicePixelRatioF());
    seekBar_->SetListener(this);
    seekBar_->SetPosition(367, 125, 238, 30);
    seekBar_->LoadImages();
    seekBar_->SetTooltipText([](int seconds) { return SeekTooltipText(seconds); });
    if (!face_.isNull())
        seekBar_->SetBackground(face_);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    // Keeps the bar at the same distance from the bottom edge: in a view 100 pixels taller than
    // kHeight its top is at 616. The minimum height set in the constructor keeps the difference
    // from going negative.
    progress_->setGeometry(175, 516 + height() - kHeight, 300, 13);
    progress_->hide();
    lcd_->LoadImages();
    lcd_->setGeometry(34, 84, CLcdDisplayAreaCtrl::kSize.width(),
                      CLcdDisplayAreaCtrl::kSize.height());
    // Below the LCD's panel, clear of the playlist's caption.
    formatLine_->setGeometry(26, 178, 300, 18);
    if (!face_.isNull())
        lcd_->SetBackground(face_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(QRect(kButtonPlaces[i].at, CCustomButton::kWindowSize));
        if (!face_.isNull())
            buttons_[i]->SetBackground(face_);
        buttons_[i]->setEnabled(true);
        buttons_[i]->show();
    }
    // There is nothing to seek in until OnStarted enables the bar with a track's length.
    seekBar_->setEnabled(false);
    PlaylistViewCtrl()->SetMinColumnWidth(50);
    if (config != nullptr) {
        // The order is that of the list's columns: playing mark, artist, title, duration.
        // StoreColumnWidths reads them back by the same column numbers, so both have to change
        // together.
        const std::int32_t widths[4] = {config->ColumnPlaying.value, config->ColumnArtist.value,
                                        config->ColumnTitle.value, config->ColumnDuration.value};
        TkSetupPlaylistView(20, 235, 608, 278, widths);
        // The setup call above is given the base height of 278; this adds the extra height again
        // if PlaceFrame made the view taller.
        PlaceForHeight();
        ListControl()->SetFullRowGrid();
        playlist_->Refresh();
        // 1 repeats the title, 2 the playlist, and another value checks the default order.
        // OnCommand stores the same numbers, so a stored 2 comes back as a checked
        // kCmdRepeatPlaylist.
        const std::int32_t repeat = config->RepeatMode.value;
        TkSetRepeatMode(static_cast<std::uint32_t>(repeat));
        SetOrderCheck(repeat == 1   ? kCmdRepeatTitle
                      : repeat == 2 ? kCmdRepeatPlaylist
                                    : kCmdOrderDefault);
        SetChecked(kCmdShuffle, config->ShuffleMode.value != 0);
        TkSetShuffle(config->ShuffleMode.value != 0);
    }
    ApplyMenuState(MenuState::kStopped);
    PlaylistViewCtrl()->SetDropEnabled(true);
    if (config != nullptr)
        TkApplySettings(EngineSettingsOf(*config), true);
    cdTimer_.start();
}

// Restores the frame's size first and its position second, because the test for a visible position
// needs the final window rectangle. Does nothing without a frame or a configuration.
void CVQTDSDPlayerView::PlaceFrame()
{
    QWidget* frame = frame_.data();
    CAppConfigData* config = Config();
    if (frame == nullptr || config == nullptr)
        return;
    const QPoint saved(config->X.value, config->Y.value);
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens << screen->geometry();
    const int caption = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    frame->adjustSize();
    // Height holds the view's height, not the frame's, so only the surplus over kHeight is added
    // to the frame: a kept height of kHeight + 100 makes the frame 100 pixels taller. The inner
    // max keeps a small screen from pushing the frame below the height that adjustSize gave it.
    if (config->Height.value > kHeight) {
        // The kept height, but never taller than the screen's room.
        int wanted = frame->height() + config->Height.value - kHeight;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            wanted = std::min(
                wanted, std::max(frame->height(), screen->availableGeometry().height() - caption));
        frame->resize(frame->width(), wanted);
    }
    const QRect window = frame->frameGeometry();
    if (SavedPositionVisible(window, saved, caption, screens)) {
        frame->move(saved);
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        // Off every screen: centred on the primary one.
        frame->move(CentredIn(primary->availableGeometry(), window.size()));
    }
}

// Stores the window's place and writes the configuration, at most once: saved_ is set before
// anything else, so a second call returns at once. The CD timer stops here as well, so that no
// poll starts a playlist change during the close.
void CVQTDSDPlayerView::SaveOnClose()
{
    if (saved_)
        return;
    saved_ = true;
    cdTimer_.stop();
    CAppConfigData* config = Config();
    if (config == nullptr)
        return;
    if (frame_) {
        config->X.value = frame_->pos().x();
        config->Y.value = frame_->pos().y();
        // 0 stands for the designed height. PlaceFrame only acts on values above kHeight, so 0
        // leaves the frame at its natural size.
        config->Height.value = height() > kHeight ? height() : 0;
    }
    config->Save();
}

// Paints one of three ways: a plain fill without a face image, the whole face at the designed
// height, or three bands when the view is taller. In the last case the parts above and below
// kStretchRow keep their size and the single row at kStretchRow is stretched over the extra
// height.
void CVQTDSDPlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (face_.isNull())
        painter.fillRect(rect(), palette().window());
    else if (height() <= kHeight)
        painter.drawImage(QRect(0, 0, kWidth, kHeight), face_);
    else {
        const int extra = height() - kHeight;
        // The face may have been loaded with more pixels than the view has units, so source
        // rectangles are scaled to image pixels. With a face twice as wide as kWidth, source(10,
        // 1) starts at pixel row 20 and is 2 rows high.
        const qreal scale = face_.width() / qreal(kWidth);
        const auto source = [scale](int y, int h) {
            return QRectF(0, y * scale, kWidth * scale, h * scale);
        };
        painter.drawImage(QRect(0, 0, kWidth, kStretchRow), face_, source(0, kStretchRow));
        painter.drawImage(QRect(0, kStretchRow, kWidth, extra), face_, source(kStretchRow, 1));
        painter.drawImage(QRect(0, kStretchRow + extra, kWidth, kHeight - kStretchRow), face_,
                          source(kStretchRow, kHeight - kStretchRow));
    }
}

void CVQTDSDPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceForHeight();
}

// Gives all extra height to the playlist and moves the progress bar down by the same amount. The
// numbers repeat those in InitialUpdate and have to stay equal to them. It also runs from
// resizeEvent, hence the checks for controls that are not there.
void CVQTDSDPlayerView::PlaceForHeight()
{
    const int extra = std::max(0, height() - kHeight);
    if (playlist_ && playlist_->width() > 0)
        playlist_->setGeometry(20, 235, 608, 278 + extra);
    if (progress_ != nullptr)
        progress_->setGeometry(175, 516 + extra, 300, 13);
    update();
}

// Offers a key to the list first, then treats it as a seek key, and last leaves it to QWidget,
// which passes it on to the parent.
void CVQTDSDPlayerView::keyPressEvent(QKeyEvent* event)
{
    // The list sees a key once. A key it ignores (Up on the first row) comes
    // back here through the parent chain and goes on to the frame; sending it
    // to the list again would bounce it until the stack runs out.
    if (!forwardingKey_ && !playlist_->Declined(event) && CExListCtrl::IsListKey(*event)) {
        // sendEvent returns only after the list has handled the key, so the flag covers the whole
        // time in which the copy can come back here through the parent chain.
        forwardingKey_ = true;
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(playlist_.get(), &copy);
        playlist_->Declined(&copy);
        forwardingKey_ = false;
        return;
    }
    // Left and Right with the pointer on the seek bar (which takes no focus).
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && seekBar_->underMouse()) {
        SeekBy(event->key() == Qt::Key_Left ? -kSeekKeySeconds : kSeekKeySeconds);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Receives the messages posted to the view. Seeks from the seek bar, the keys and a resumed
// session all arrive here as kViewMsgSeek, so the toolkit is called after the handler that asked
// for the seek has returned. Returning true ends the handling of the event.
bool CVQTDSDPlayerView::event(QEvent* event)
{
    switch (static_cast<std::uint32_t>(event->type())) {
        case kViewMsgSeek: {
            const auto seconds = static_cast<CAppMessageEvent*>(event)->WParam();
            TkSeek(static_cast<std::uint32_t>(seconds));
            emit seekRequested(static_cast<int>(seconds));
            return true;
        }
        case kViewMsgMoveSelected:
            TkMoveSelectedTo(
                static_cast<std::int32_t>(static_cast<CAppMessageEvent*>(event)->WParam()));
            return true;
        default:
            return QWidget::event(event);
    }
}

// Carries out a command by its id, whichever control it came from. Commands that replace the
// playlist or leave the program go through ConfirmDiscardPlaylist first and do nothing when it
// returns false. An unknown id is ignored.
void CVQTDSDPlayerView::OnCommand(int id)
{
    CAppConfigData* config = Config();
    switch (id) {
        case kCmdOpen:
            if (ConfirmDiscardPlaylist())
                TkOpenFiles();
            break;
        case kCmdOpenAudioCd:
            if (ConfirmDiscardPlaylist()) {
                if (const std::optional<QString> drive = RunOpenAudioCdDialog(this)) {
                    // Remembered so that PollCdMedia watches this drive. cdMode_ is not touched
                    // here; it follows when the playlist change is reported.
                    cdDrive_ = *drive;
                    TkOpenAudioCD(drive->toStdU16String());
                }
            }
            break;
        case kCmdAddFiles:
            TkAddFiles();
            break;
        case kCmdAddFolder:
            // A CD's track list takes no files, so the command is ignored in CD mode. The chosen
            // folder is handed on through pathsGiven and not added here.
            if (cdMode_ == 0)
                if (const std::optional<QString> folder = RunAddFolderDialog(this))
                    emit pathsGiven(QStringList{*folder});
            break;
        case kCmdPlayPause:
            // playing_ stays 1 during a pause, so a paused track gets TkPause here and not TkPlay.
            if (playing_ != 0)
                TkPause();
            else
                TkPlay();
            break;
        case kCmdPlaySelectedRow: {
            const std::int32_t row = ListControl()->GetNextSelected(-1);
            if (row >= 0)
                TkPlayItem(row);
            break;
        }
        case kCmdSeekBack:
        case kCmdSeekForward:
            SeekBy(id == kCmdSeekBack ? -kSeekKeySeconds : kSeekKeySeconds);
            break;
        case kCmdRemoveFiles:
            TkRemoveFiles();
            break;
        case kCmdNewPlaylist:
            if (ConfirmDiscardPlaylist())
                TkNewPlaylist();
            break;
        case kCmdLoadPlaylist:
            if (ConfirmDiscardPlaylist())
                TkLoadPlaylist();
            break;
        case kCmdSavePlaylist:
            TkSavePlaylist();
            break;
        case kCmdExit:
            // Posted, not called, so that the command's own handler has returned before the frame
            // acts on it. The question about the playlist has been answered by then.
            if (ConfirmDiscardPlaylist() && frame_)
                QCoreApplication::postEvent(frame_,
                                            new CAppMessageEvent(kAppMsgConfirmedClose, 0, 0));
            break;
        case kCmdStop:
            // The bridge is told first, so that it knows about the stop before the engine is asked
            // for it.
            if (bridge_ != nullptr)
                bridge_->NoteStop();
            TkStop();
            break;
        case kCmdPause:
            TkPause();
            break;
        case kCmdPlay:
            TkPlay();  // a failure shows nothing
            break;
        case kCmdPrevious:
            TkPrevious();
            break;
        case kCmdNext:
            TkNext();
            break;
        case kCmdShuffle: {
            QAction* action = menu_ != nullptr ? menu_->Action(kCmdShuffle) : nullptr;
            // The menu toggled its own check when it was triggered from it.
            const bool on = action != nullptr ? action->isChecked() : false;
            TkSetShuffle(on);
            if (config != nullptr)
                config->ShuffleMode.value = on ? 1 : 0;
            break;
        }
        case kCmdOrderDefault:
        case kCmdRepeatPlaylist:
        case kCmdRepeatTitle: {
            // The same numbers as in InitialUpdate: 0 default order, 1 title, 2 playlist. Only the
            // value in memory changes; it reaches the file with the next Save.
            const std::int32_t mode = id == kCmdOrderDefault ? 0 : id == kCmdRepeatPlaylist ? 2 : 1;
            TkSetRepeatMode(static_cast<std::uint32_t>(mode));
            if (config != nullptr)
                config->RepeatMode.value = mode;
            SetOrderCheck(id);
            break;
        }
        case kCmdDevice:
            ConfigureDevice();
            break;
        case kCmdContextPlay:
            // Without a chosen output device the user gets a message in place of playback.
            if (config == nullptr || config->Device.value.empty())
                ShowMessage(115, QMessageBox::Ok, QMessageBox::NoIcon);
            else
                TkPlaySelected();
            break;
        case kCmdContextProperties: {
            const std::int32_t mark = ListControl()->GetSelectionMark();
            std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist();
            TrackInfo track;
            // GetTrack returns 0 on success, so the dialog opens only for a row that the playlist
            // still has.
            if (mark >= 0 && list && (*list)->GetTrack(mark, track) == 0)
                ShowTrackProperties(this, ListControl());
            break;
        }
        case kCmdAbout:
            RunAboutDialog(this);
            break;
        default:
            break;  // Ctrl+S: the empty document has nothing to save
    }
}

// Moves by a number of seconds from the shown position, held inside the track. Ignored when
// nothing plays or while the seek bar is disabled, as it is during loading.
void CVQTDSDPlayerView::SeekBy(int seconds)
{
    if (playing_ == 0 || !seekBar_->isEnabled())
        return;
    // The last target is one second before the end: at 197 of 200 seconds, a step of 10 gives 199.
    // The length is cast to int before the subtraction so that 0 does not wrap, and the max keeps
    // the upper limit at 0 or more, since std::clamp needs a lower limit that is not above the
    // upper one.
    const int target =
        std::clamp(trackSeconds_ + seconds, 0, std::max(0, static_cast<int>(playingLength_) - 1));
    // Shown at once, so that keys pressed in a row add up.
    trackSeconds_ = target;
    seekBar_->setValue(target);
    QCoreApplication::postEvent(this, new CAppMessageEvent(kViewMsgSeek, target, 0));
}

// The device is closed while the dialog is open and reopened on every way out, cancelling
// included.
void CVQTDSDPlayerView::ConfigureDevice()
{
    TkCloseDevice();
    CAppConfigData* config = Config();
    if (config != nullptr) {
        // The dialog edits a copy, so cancelling leaves the live settings as they were. Only an
        // accepted copy is stored, saved and given to the engine, and that happens before the
        // device is reopened.
        CAppConfigData copy = *config;
        if (RunConfigureDialog(this, copy)) {
            *config = copy;
            config->Save();
            TkApplySettings(EngineSettingsOf(*config), true);
        }
    }
    TkReopenDevice();
}

// Returns true when the current playlist may be given up. An unchanged list, a missing one and a
// CD's list need no question. No gives the list up, Cancel does not, and Yes depends on the
// saving: a result other than 0 from TkSavePlaylist returns false, so the unsaved list stays.
bool CVQTDSDPlayerView::ConfirmDiscardPlaylist()
{
    std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist();
    if (!list || !(*list)->IsModified() || cdMode_ != 0)
        return true;
    const int answer = ShowMessage(113, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                   QMessageBox::Question);
    if (answer == QMessageBox::No)
        return true;
    return answer == QMessageBox::Yes && TkSavePlaylist() == 0;
}

namespace {

// Answers only through its buttons, unless it has a Cancel button: then
// Escape and the title bar's close mean Cancel, as users expect.
class CButtonsOnlyBox : public QMessageBox {
public:
    // CustomizeWindowHint turns off the default title bar buttons, so the close button is there
    // only when asked for. Qt::Widget has the value 0 and adds no flag.
    CButtonsOnlyBox(Icon icon, const QString& text, StandardButtons buttons, QWidget* parent)
        : QMessageBox(icon, QString(), text, buttons, parent,
                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          ((buttons & Cancel) != 0 ? Qt::WindowCloseButtonHint : Qt::Widget)),
          cancellable_((buttons & Cancel) != 0)
    {
        if (cancellable_)
            setEscapeButton(Cancel);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QMessageBox makes a lone button its escape button, so without this Escape would close a
        // box that has only OK.
        if (event->key() == Qt::Key_Escape && !cancellable_)
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // A close without a clicked button comes from outside the buttons. A box without Cancel
        // refuses it; after a click the close goes through.
        if (clickedButton() == nullptr && !cancellable_)
            event->ignore();
        else
            QMessageBox::closeEvent(event);
    }

private:
    bool cancellable_;
};

}  // namespace

// Shows string `stringId` in an application-modal box and returns the chosen
// QMessageBox::StandardButton. A missing string gives an empty text.
int CVQTDSDPlayerView::ShowMessage(std::uint32_t stringId, int buttons, int icon)
{
    CButtonsOnlyBox box(static_cast<QMessageBox::Icon>(icon), AppStringOr(stringId, QString()),
                        static_cast<QMessageBox::StandardButtons>(buttons), this);
    box.setWindowModality(Qt::ApplicationModal);
    // exec() blocks, so the signal is queued and goes out from the event loop that exec() runs,
    // while the box on the stack is still alive.
    QMetaObject::invokeMethod(
        this, [this, &box, stringId] { emit messageBoxShown(&box, stringId); },
        Qt::QueuedConnection);
    const int answer = box.exec();
    // A close with no button clicked (Escape, the title bar) is the Cancel.
    return box.clickedButton() == nullptr && (buttons & QMessageBox::Cancel) != 0
               ? int{QMessageBox::Cancel}
               : answer;
}

// Shows the menu for the selected rows. Play and Properties appear only for a single row, Remove
// for one or more. Nothing opens during a drag or when the toolkit reports no selection.
void CVQTDSDPlayerView::ShowContextMenu(QPoint viewportPoint)
{
    if (playlist_->IsDragging())
        return;
    std::int32_t count = 0;
    // Goes in as a viewport point and is used afterwards as the screen point that QMenu::exec
    // needs, so the toolkit call has to convert it.
    ListPoint point{viewportPoint.x(), viewportPoint.y()};
    if (TkGetSelectionForMenu(&count, &point) != kTkOk || count <= 0)
        return;
    QMenu menu(this);
    menu.setObjectName(count == 1 ? QStringLiteral("context135") : QStringLiteral("context136"));
    if (count == 1)
        menu.addAction(AppStringOr(233, QStringLiteral("Play")))->setData(int{kCmdContextPlay});
    menu.addAction(AppStringOr(234, QStringLiteral("Remove")))->setData(int{kCmdRemoveFiles});
    if (count == 1)
        menu.addAction(AppStringOr(235, QStringLiteral("Properties")))
            ->setData(int{kCmdContextProperties});
    // The choice is only noted while the menu is open and carried out after exec() returns, so
    // that a dialog opened by the command does not run inside the menu's event loop. 0 means
    // nothing was chosen.
    int chosen = 0;
    connect(&menu, &QMenu::triggered, this, [&chosen](QAction* a) { chosen = a->data().toInt(); });
    menu.exec(QPoint(point.x, point.y));
    if (chosen != 0)
        OnCommand(chosen);
}

// Builds the title from the program's name, the playing track and the loading percentage; -1 means
// nothing is loading. A track without a title is shown by its file name, and with no playing track
// the name stays empty.
void CVQTDSDPlayerView::UpdateWindowTitle(int percent)
{
    std::optional<QString> name;
    std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist();
    TrackInfo track;
    if (playingIndex_ >= 0 && list && (*list)->GetTrack(playingIndex_, track) == 0)
        name = QString::fromStdU16String(track.title.empty() ? track.fileName : track.title);
    const QString title =
        MainWindowTitle(AppStringOr(57344, QStringLiteral("VELMAR-AudioPlayer")), name, percent,
                        AppStringOr(204, QStringLiteral("Loading")));
    if (frame_)
        frame_->setWindowTitle(title);
}

// A value that LoadingPercentOf turns into 0 or more is progress: the bar shows and seeking is
// blocked. A negative result ends the loading, hides the bar and allows seeking again.
void CVQTDSDPlayerView::OnLoadingProgress(int value)
{
    const int percent = LoadingPercentOf(value);
    if (percent >= 0) {
        progress_->show();
        progress_->setValue(percent);
        seekBar_->setEnabled(false);
        UpdateWindowTitle(percent);
    } else {
        progress_->hide();
        seekBar_->setEnabled(true);
        UpdateWindowTitle(-1);
    }
}

// Selects and shows the row of the last session, and notes where to resume without starting
// playback. The playing row goes before the selected one: playing 7 and selected 3 marks row 7,
// playing -1 marks row 3. A row beyond the end of the list is not selected.
void CVQTDSDPlayerView::RestoreSession(std::int32_t selectedRow, std::int32_t playingRow,
                                       std::int32_t seconds)
{
    const std::int32_t row = playingRow >= 0 ? playingRow : selectedRow;
    if (row >= 0 && row < ListControl()->GetItemCount()) {
        ListControl()->SetItemSelected(row, true);
        ListControl()->SetSelectionMark(row, true);
        playlist_->scrollTo(playlist_->model()->index(row, 0));
    }
    resumeRow_ = playingRow;
    resumeSeconds_ = seconds;
}

// Puts the whole view into the playing state for track `index`. The playing fields are set before
// the calls below them, because UpdateWindowTitle reads playingIndex_ and SeekBy relies on
// playing_ and playingLength_.
void CVQTDSDPlayerView::OnStarted(quint32 lengthSeconds, qint32 index, bool userFlag)
{
    // The track the last session ended in goes on where it was.
    if (resumeRow_ >= 0 && index == resumeRow_ && resumeSeconds_ > 0 &&
        static_cast<quint32>(resumeSeconds_) < lengthSeconds)
        QCoreApplication::postEvent(this, new CAppMessageEvent(kViewMsgSeek, resumeSeconds_, 0));
    // Cleared whichever track started, so the kept position counts only for the first start after
    // RestoreSession. The seek above is posted and therefore runs after this method has given the
    // bar its new range. A kept position of 95 seconds in a track of 90 is dropped.
    resumeRow_ = -1;
    trackSeconds_ = 0;
    playing_ = 1;
    playingLength_ = lengthSeconds;
    playingIndex_ = index;
    ListControl()->SetItemImage(index, kImagePlaying);
    playlist_->Refresh();
    playlist_->scrollTo(playlist_->model()->index(index, 0));
    if (userFlag)
        DeselectAll();
    ApplyMenuState(MenuState::kPlaying);
    UpdateWindowTitle(-1);
    // The tracks of a CD can neither be reordered nor have files dropped among them.
    PlaylistViewCtrl()->SetReorderEnabled(cdMode_ == 0);
    PlaylistViewCtrl()->SetDropEnabled(cdMode_ == 0);
    // Set back to 0 first, so that a position left from a longer track does not lie beyond the new
    // maximum.
    seekBar_->setValue(0);
    seekBar_->setMaximum(static_cast<int>(lengthSeconds));
    seekBar_->setEnabled(true);
    seekBar_->update();
    TkTrackProperties properties;
    if (TkGetTrackProperties(false, &properties) == kTkOk)
        lcd_->SetTrack(QString::fromStdU16String(properties.typeName));
    else
        lcd_->SetTrack(std::nullopt);
    ShowPaused(false);
    TrackInfo track;
    const std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist();
    const CAppConfigData* config = Config();
    if (list && (*list)->GetTrack(index, track) == 0)
        formatLine_->setText(QString::fromStdString(
            HeardFormatText(track, config != nullptr ? config->DecodeMode.value : 0)));
    else
        formatLine_->clear();
    // This menu stays disabled while a track plays; OnStopped enables it again.
    if (menu_ != nullptr)
        menu_->TopLevel(2)->menuAction()->setEnabled(false);
    emit stateChanged();
}

// Undoes what OnStarted set up. cdMode_ has to be stored before ApplyMenuState, which reads it,
// and playingIndex_ has to be -1 before UpdateWindowTitle, so that the track's name leaves the
// title.
void CVQTDSDPlayerView::OnStopped(int cdMode)
{
    playing_ = 0;
    trackSeconds_ = 0;
    cdMode_ = cdMode;
    PostToFrame(kAppMsgElapsed, 0);
    // Starts at 0 so that the frame gets a defined value even if the call does not fill it in.
    std::uint32_t total = 0;
    TkGetTotalSeconds(&total);
    PostToFrame(kAppMsgTotalTime, 0, total);
    playingIndex_ = -1;
    ApplyMenuState(MenuState::kStopped);
    UpdateWindowTitle(-1);
    if (cdMode_ == 0) {
        PlaylistViewCtrl()->SetReorderEnabled(true);
        PlaylistViewCtrl()->SetDropEnabled(true);
    }
    seekBar_->setValue(0);
    seekBar_->setEnabled(false);
    seekBar_->update();
    lcd_->SetTrack(std::nullopt);
    ShowPaused(false);
    formatLine_->clear();
    if (menu_ != nullptr)
        menu_->TopLevel(2)->menuAction()->setEnabled(true);
    emit stateChanged();
}

void CVQTDSDPlayerView::OnPauseChanged(bool resumed)
{
    // The player says which: the Pause item's check follows it, also when
    // the item itself (which checks itself when chosen) made the pause.
    ApplyMenuState(resumed ? MenuState::kPlaying : MenuState::kPaused);
    ShowPaused(!resumed);
    if (playingIndex_ >= 0)
        playlist_->scrollTo(playlist_->model()->index(playingIndex_, 0));
    emit stateChanged();
}

// Holds the Pause button down and blinks the LCD's digits during a pause.
void CVQTDSDPlayerView::ShowPaused(bool paused)
{
    if (CCustomButton* pause = Button(kCmdPause))
        pause->SetHeld(paused);
    if (paused) {
        // Starting a running QTimer restarts its interval, so a repeated pause report leaves the
        // blinking alone.
        if (!blinkTimer_.isActive())
            blinkTimer_.start();
    } else {
        blinkTimer_.stop();
        // The timer may have stopped in the dark half of a blink, so the digits are switched on
        // explicitly.
        lcd_->SetDigitsShown(true);
    }
}

// Takes the engine's position as the true one: it replaces the target that SeekBy showed in
// advance. The frame gets the elapsed time and, with it, the playlist's total.
void CVQTDSDPlayerView::OnPlayTime(int trackSeconds, int)
{
    trackSeconds_ = trackSeconds;
    OnSeekBarTime(trackSeconds);
    PostToFrame(kAppMsgElapsed, trackSeconds);
    std::uint32_t total = 0;
    TkGetTotalSeconds(&total);
    PostToFrame(kAppMsgTotalTime, trackSeconds, total);
    emit positionChanged(trackSeconds);
}

// Moves the thumb along with playback unless the user has hold of it. The last touch counts too,
// so that a time reported around the release need not pull the thumb away from where it was
// dropped.
void CVQTDSDPlayerView::OnSeekBarTime(std::int32_t trackSeconds)
{
    seekBar_->update();
    if (SeekThumbMayMove(Tick(), lastSeekTouch_,
                         seekBar_->IsDragging() || seekHelper_.IsDragging()))
        seekBar_->setValue(trackSeconds);
}

// Only the two kinds tested here change cdMode_; others leave it as it is. The total is sent only
// while nothing plays, because OnPlayTime sends it during playback.
void CVQTDSDPlayerView::OnPlaylistChanged(int kind)
{
    if (kind == kPlaylistIsAudioCd)
        cdMode_ = 1;
    else if (kind == kPlaylistReplaced)
        cdMode_ = 0;
    if (playing_ == 0) {
        std::uint32_t total = 0;
        TkGetTotalSeconds(&total);
        PostToFrame(kAppMsgTotalTime, 0, total);
    }
    // The CD-dependent enables follow the mode.
    ApplyMenuState(menuState_);
    emit stateChanged();
}

void CVQTDSDPlayerView::OnTrackTitle(bool userFlag)
{
    if (userFlag)
        DeselectAll();
}

void CVQTDSDPlayerView::DeselectAll()
{
    const std::int32_t count = ListControl()->GetItemCount();
    for (std::int32_t row = 0; row < count; ++row)
        ListControl()->SetItemSelected(row, false);
}

// Sets the menu's checks and enables from the play state and cdMode_. The state is kept so that
// OnPlaylistChanged can run this again when only cdMode_ has changed. For example, a stopped CD
// allows Open but neither adding files nor saving the playlist, while a playing file list allows
// adding but not Open, Save or Shuffle.
void CVQTDSDPlayerView::ApplyMenuState(MenuState state)
{
    menuState_ = state;
    const bool stopped = state == MenuState::kStopped;
    // Play stays checked during a pause, together with Pause.
    SetChecked(kCmdPlay, !stopped);
    SetChecked(kCmdStop, stopped);
    SetChecked(kCmdPause, state == MenuState::kPaused);
    for (int id : {int{kCmdOpen}, int{kCmdOpenAudioCd}, int{kCmdNewPlaylist}, int{kCmdLoadPlaylist},
                   int{kCmdShuffle}})
        SetEnabled(id, stopped);
    SetEnabled(kCmdAddFiles, cdMode_ == 0);
    SetEnabled(kCmdAddFolder, cdMode_ == 0);
    SetEnabled(kCmdSavePlaylist, stopped && cdMode_ == 0);
    for (int id : {int{kCmdPlay}, int{kCmdPause}, int{kCmdPrevious}, int{kCmdNext}})
        SetEnabled(id, true);
}

// Does nothing before InitialUpdate has set the menu, or for an id without an action.
// QAction::setChecked emits toggled but not triggered.
void CVQTDSDPlayerView::SetChecked(int id, bool checked)
{
    if (QAction* a = menu_ != nullptr ? menu_->Action(id) : nullptr)
        a->setChecked(checked);
}

void CVQTDSDPlayerView::SetEnabled(int id, bool enabled)
{
    if (QAction* a = menu_ != nullptr ? menu_->Action(id) : nullptr)
        a->setEnabled(enabled);
}

// Checks one order item and unchecks none, so it relies on the order items excluding each other in
// the menu.
void CVQTDSDPlayerView::SetOrderCheck(int id)
{
    QAction* a = menu_ != nullptr ? menu_->Action(id) : nullptr;
    if (a != nullptr && !a->isChecked())
        a->setChecked(true);
}

// Queues a message for the frame; the event queue owns the event and deletes it. Without a frame
// the message is dropped and no event is created.
void CVQTDSDPlayerView::PostToFrame(std::uint32_t message, std::intptr_t wParam,
                                    std::intptr_t lParam)
{
    if (frame_)
        QCoreApplication::postEvent(frame_, new CAppMessageEvent(message, wParam, lParam));
}

// Copies the widths into the configuration in memory only; they are written with the next Save,
// such as the one in SaveOnClose. Column 1 is the artist and column 2 the title, as in
// InitialUpdate.
void CVQTDSDPlayerView::StoreColumnWidths()
{
    CAppConfigData* config = Config();
    if (config == nullptr)
        return;
    config->ColumnPlaying.value = playlist_->columnWidth(0);
    config->ColumnTitle.value = playlist_->columnWidth(2);
    config->ColumnArtist.value = playlist_->columnWidth(1);
    config->ColumnDuration.value = playlist_->columnWidth(3);
}

// Replaces the test for a disc in the drive; an empty function switches the polling off.
void CVQTDSDPlayerView::SetCdMediaProbe(std::function<bool(const QString&)> probe)
{
    cdProbe_ = std::move(probe);
}

// Runs once a second from cdTimer_ and returns early while no drive is watched or the disc is
// still there.
void CVQTDSDPlayerView::PollCdMedia()
{
    if (cdDrive_.isEmpty() || !cdProbe_ || cdProbe_(cdDrive_))
        return;
    // The disc is gone: its tracks cannot play any more.
    const QString drive = cdDrive_;
    // Ends the watching, so the following ticks return at once until another CD is opened. In CD
    // mode ConfirmDiscardPlaylist returns true without asking, so the list is emptied straight
    // away.
    cdDrive_.clear();
    if (cdMode_ != 0 && ConfirmDiscardPlaylist())
        TkNewPlaylist();
}

// Movement of the thumb during a drag does not seek; the one seek is made in OnSeekEnd.
void CVQTDSDPlayerView::OnSeekTrack(int, int) {}

void CVQTDSDPlayerView::OnSeekStart(int) {}

// Takes the same posted route as the keys, so seekRequested is emitted for both.
void CVQTDSDPlayerView::OnSeekEnd(int position)
{
    QCoreApplication::postEvent(this, new CAppMessageEvent(kViewMsgSeek, position, 0));
}

// Stamped at each change of the drag state, whichever it is; OnSeekBarTime compares this time with
// the current tick.
void CVQTDSDPlayerView::OnDragStateChanged(int)
{
    lastSeekTouch_ = Tick();
}

}  // namespace velmar
