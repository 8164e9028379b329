#include "toolkit/PlaylistCtrl.h"
#include "toolkit/ToolkitState.h"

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
        if (tk.playlist)
            tk.markedIndex = (*tk.playlist)->GetCurrentIndex();
        if (kind == kPlayStateStopped)
            tk.playingSeconds = 0;
        else if (kind == kPlayStatePlaying && data != 0)
            tk.playingSeconds = reinterpret_cast<const PlayingInfo*>(data)->lengthSeconds;

        if (IListControl* list = tk.listWindow) {
            const std::int32_t rows = list->GetItemCount();
            for (std::int32_t row = 0; row < rows; ++row) {
                if (list->GetItemImage(row) != kImageNone) {
                    list->SetItemImage(row, kImageNone);
                    list->RedrawItem(row);
                }
            }
            const std::int32_t marked = tk.markedIndex;
            if (kind == kPlayStatePause || kind == kPlayStateLoading) {
                list->SetItemImage(marked, state == 2 ? kImagePaused : kImagePlaying);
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

}  // namespace velmar
