/*
 * Feeds the state of the player view and the menu to the MPRIS service, and turns the service's
 * calls into menu commands, action triggers and toolkit calls. View signals and menu toggles lead
 * to Refresh, which builds a complete MprisState from scratch and hands it over, so no copy of the
 * state is kept here. The playing position takes a separate path, straight from the view's signals
 * to the service. Commands don't update the service themselves; their effect comes back through
 * those same signals. The frame's view and menu must exist before the link is constructed.
 */
#include "app/CAppMprisLink.h"

#include <QAction>
#include <QCoreApplication>
#include <QtDebug>

#include "app/AppMessages.h"
#include "app/CAppMessageEvent.h"
#include "app/CMainFrame.h"
#include "app/CMainMenu.h"
#include "app/mpris/CMprisService.h"
#include "app/settings/IAppConfigHolder.h"
#include "app/view/CVQTDSDPlayerView.h"
#include "core/TrackInfo.h"
#include "frontend/CAppConfigData.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/Toolkit.h"

namespace velmar {

namespace {

// What the program's readers take; the desktop learns the MIME types from it.
QStringList PlayableExtensions()
{
    return {QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("mp3"),
            QStringLiteral("dsf"),  QStringLiteral("dff"),  QStringLiteral("m4a"),
            QStringLiteral("aif"),  QStringLiteral("aiff"), QStringLiteral("wv"),
            QStringLiteral("opus"), QStringLiteral("ogg"),  QStringLiteral("oga"),
            QStringLiteral("tta"),  QStringLiteral("caf"),  QStringLiteral("mka"),
            QStringLiteral("webm"), QStringLiteral("ape")};
}

}  // namespace

// The signals are connected here and not in Start, so the service's Update and SetPosition are
// also called before Start and after a Start that failed.
CAppMprisLink::CAppMprisLink(CMainFrame& frame)
    : frame_(frame), service_(std::make_unique<CMprisService>(*this, PlayableExtensions()))
{
    CVQTDSDPlayerView* view = frame_.View();
    connect(view, &CVQTDSDPlayerView::stateChanged, this, &CAppMprisLink::Refresh);
    // Whole seconds become microseconds: 83 gives 83000000. The widening to qint64 comes before
    // the multiplication, because from 2148 seconds (about 36 minutes) on the product no longer
    // fits a 32-bit int.
    connect(view, &CVQTDSDPlayerView::positionChanged, this,
            [this](int seconds) { service_->SetPosition(qint64{seconds} * 1000000); });
    // MPRIS clients work out the running position on their own, so a jump has to be announced as
    // well. The position is set first, so that it is already the new one when the announcement
    // goes out.
    connect(view, &CVQTDSDPlayerView::seekRequested, this, [this](int seconds) {
        service_->SetPosition(qint64{seconds} * 1000000);
        service_->NotifySeeked(qint64{seconds} * 1000000);
    });
    for (int id :
         {int{kCmdShuffle}, int{kCmdOrderDefault}, int{kCmdRepeatPlaylist}, int{kCmdRepeatTitle}})
        if (QAction* a = frame_.Menu()->Action(id))
            connect(a, &QAction::toggled, this, &CAppMprisLink::Refresh);
}

CAppMprisLink::~CAppMprisLink()
{
    // The service was constructed with this object as its command target, so it is stopped while
    // the link is still whole, before the members are destroyed.
    service_->StopService();
}

bool CAppMprisLink::Start()
{
    QString reason;
    if (!service_->Start(&reason)) {
        qWarning("Media controls of the desktop are not available: %s", qPrintable(reason));
        return false;
    }
    // The signals report only changes, so the state at the start has to be pushed once by hand.
    Refresh();
    return true;
}

MprisState CAppMprisLink::CurrentState() const
{
    MprisState state;
    const CVQTDSDPlayerView* view = frame_.View();
    switch (view->CurrentMenuState()) {
        case CVQTDSDPlayerView::MenuState::kStopped:
            state.status = MprisStatus::Stopped;
            break;
        case CVQTDSDPlayerView::MenuState::kPlaying:
            state.status = MprisStatus::Playing;
            break;
        case CVQTDSDPlayerView::MenuState::kPaused:
            state.status = MprisStatus::Paused;
            break;
    }
    const CMainMenu* menu = frame_.Menu();
    state.shuffle = menu->Action(kCmdShuffle)->isChecked();
    // Repeating one title wins over repeating the playlist if both actions are checked.
    state.loop = menu->Action(kCmdRepeatTitle)->isChecked()      ? MprisLoop::Track
                 : menu->Action(kCmdRepeatPlaylist)->isChecked() ? MprisLoop::Playlist
                                                                 : MprisLoop::None;
    // There may be no playlist yet; it then counts as empty, which turns off play, next and
    // previous.
    std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist();
    const std::int32_t count = list ? (*list)->GetCount() : 0;
    state.canPlay = count > 0;
    state.canPause = view->Playing();
    state.canGoNext = count > 0;
    state.canGoPrevious = count > 0;
    state.canSeek = view->Playing();
    TrackInfo track;
    // The track fields keep their defaults unless an item is playing, a playlist exists and
    // GetTrack returns 0.
    if (view->PlayingIndex() >= 0 && list && (*list)->GetTrack(view->PlayingIndex(), track) == 0) {
        state.track.index = view->PlayingIndex();
        // A track without a title tag shows its file name instead.
        state.track.title =
            QString::fromStdU16String(track.title.empty() ? track.fileName : track.title);
        state.track.artist = QString::fromStdU16String(track.artist);
        state.track.album = QString::fromStdU16String(track.album);
        // Entries of type CD-DA are reported without a path.
        if (track.typeName != u"CD-DA")
            state.track.path = QString::fromStdU16String(track.path);
        state.track.lengthUs = qint64{TrackSeconds(track.length)} * 1000000;
    }
    return state;
}

void CAppMprisLink::Refresh()
{
    service_->Update(CurrentState());
}

// kCmdPause both pauses and resumes, so the paused state is tested first. While a track is already
// playing, neither branch runs and the call does nothing.
void CAppMprisLink::Play()
{
    if (frame_.View()->CurrentMenuState() == CVQTDSDPlayerView::MenuState::kPaused)
        frame_.View()->OnCommand(kCmdPause);  // resumes
    else if (!frame_.View()->Playing())
        frame_.View()->OnCommand(kCmdPlay);
}

void CAppMprisLink::Pause()
{
    // Sent in the paused state, the same command would resume playback, so anything but kPlaying
    // is ignored.
    if (frame_.View()->CurrentMenuState() == CVQTDSDPlayerView::MenuState::kPlaying)
        frame_.View()->OnCommand(kCmdPause);
}

void CAppMprisLink::PlayPause()
{
    if (frame_.View()->Playing())
        frame_.View()->OnCommand(kCmdPause);
    else
        frame_.View()->OnCommand(kCmdPlay);
}

void CAppMprisLink::Stop()
{
    frame_.View()->OnCommand(kCmdStop);
}

void CAppMprisLink::Next()
{
    frame_.View()->OnCommand(kCmdNext);
}

void CAppMprisLink::Previous()
{
    frame_.View()->OnCommand(kCmdPrevious);
}

void CAppMprisLink::SeekTo(qint64 positionUs)
{
    // The view seeks in whole seconds, so the fraction is dropped: 83900000 becomes 83. The event
    // queue owns the posted event and deletes it after delivery, which happens on a later turn of
    // the event loop.
    if (positionUs < 0 || !frame_.View()->Playing())
        return;
    // Through the view's own seek message, like the seek bar.
    QCoreApplication::postEvent(
        frame_.View(),
        new CAppMessageEvent(kViewMsgSeek, static_cast<std::intptr_t>(positionUs / 1000000), 0));
}

void CAppMprisLink::SetShuffle(bool shuffle)
{
    QAction* a = frame_.Menu()->Action(kCmdShuffle);
    // Triggering a checkable action flips it, so it is triggered only when the wanted value
    // differs; asking for shuffle while it is on would otherwise turn it off. The toggled signal
    // then brings the new state to the service.
    if (a->isEnabled() && a->isChecked() != shuffle)
        a->trigger();
}

void CAppMprisLink::SetLoop(MprisLoop loop)
{
    // Every value other than Track and Playlist selects the default order, which is how repeating
    // is switched off.
    const int id = loop == MprisLoop::Track      ? kCmdRepeatTitle
                   : loop == MprisLoop::Playlist ? kCmdRepeatPlaylist
                                                 : kCmdOrderDefault;
    QAction* a = frame_.Menu()->Action(id);
    if (!a->isChecked())
        a->trigger();
}

void CAppMprisLink::OpenFiles(const QStringList& paths)
{
    std::vector<std::u16string> list;
    for (const QString& p : paths)
        list.push_back(p.toStdU16String());
    // The count has to be read before adding, because it is the zero-based row of the first new
    // track: with 10 tracks listed (rows 0 to 9) and 3 added, playback starts at row 10. If
    // nothing could be added, whatever is playing goes on undisturbed.
    std::shared_ptr<CPlaylistCtrl> playlist = TkGetPlaylist();
    const std::int32_t before = playlist ? (*playlist)->GetCount() : 0;
    std::int32_t added = 0;
    TkAddFileList(list, &added);
    if (added > 0)
        TkPlayItem(before);
}

void CAppMprisLink::Raise()
{
    frame_.BringToFront();
}

void CAppMprisLink::Quit()
{
    frame_.View()->OnCommand(kCmdExit);
}

}  // namespace velmar
