#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"

namespace velmar {

void TkNotifyPlayState(std::int32_t kind, std::intptr_t data)
{
    CToolkitState& tk = Toolkit();
    if (kind >= kPlayStateStopped && kind <= kPlayStateLoading) {
        // A resume (kind 2, data 1) plays again: it mirrors and marks as playing.
        const bool resumed = kind == kPlayStatePause && data == 1;
        const std::int32_t state = kind == kPlayStateStopped             ? 0
                                   : kind == kPlayStatePause && !resumed ? 2
                                                                         : 1;
        tk.playState = state;
        // Only the rows whose mark changes are touched: the one that had it
        // and the one that gets it (kind 1: the view marks it itself). The
        // list operations keep the marked index on the current track's row;
        // a report that races an edit of the rows can leave one stale mark.
        const std::int32_t before = tk.markedIndex;
        if (tk.playlist)
            tk.markedIndex = (*tk.playlist)->GetCurrentIndex();
        if (kind == kPlayStateStopped)
            tk.playingSeconds = 0;
        else if (kind == kPlayStatePlaying && data != 0)
            tk.playingSeconds = reinterpret_cast<const PlayingInfo*>(data)->lengthSeconds;

        if (IListControl* list = tk.listWindow) {
            const std::int32_t marked = tk.markedIndex;
            const bool shows = kind == kPlayStatePause || kind == kPlayStateLoading;
            const std::int32_t image = !shows       ? kImageNone
                                       : state == 2 ? kImagePaused
                                                    : kImagePlaying;
            if (before >= 0 && before != marked && list->GetItemImage(before) != kImageNone) {
                list->SetItemImage(before, kImageNone);
                list->RedrawItem(before);
            }
            if (list->GetItemImage(marked) != image || shows) {
                list->SetItemImage(marked, image);
                list->RedrawItem(marked);
            }
        }
    }
    if (ITkCallback* callback = tk.callback)
        callback->OnPlayStateChanged(kind, data);
    else if (kind == kPlayStatePlaying)
        delete reinterpret_cast<PlayingInfo*>(data);  // nobody to hand it to
}

void TkNotifyPlayTime(std::int32_t trackSeconds, std::int32_t playlistSeconds)
{
    if (ITkCallback* callback = Toolkit().callback)
        callback->OnPlayTime(trackSeconds, playlistSeconds);
}

void TkNotifyBeforePlay()
{
    if (ITkCallback* callback = Toolkit().callback)
        callback->OnBeforePlay();
}

void TkNotifyTrackTitle(std::u16string* title, bool userFlag)
{
    if (ITkCallback* callback = Toolkit().callback)
        callback->OnTrackTitle(title, userFlag);
    else
        delete title;
}

void TkNotifyListEnded()
{
    if (ITkCallback* callback = Toolkit().callback)
        callback->OnListEnded();
}

}  // namespace velmar
