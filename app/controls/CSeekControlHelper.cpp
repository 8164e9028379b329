/*
 * Runs a two-state machine over slider codes: idle until a track code arrives, then dragging until
 * an end or cancel code. The state changes even with no listener set, so one attached in mid-drag
 * still gets the end call.
 */
#include "app/controls/CSeekControlHelper.h"

#include "app/controls/CSeekbarSliderCtrl.h"

namespace velmar {

void CSeekControlHelper::OnHScroll(int code, CSeekbarSliderCtrl& bar)
{
    switch (code) {
        case kSeekThumbTrack: {
            const int position = bar.value();
            if (!dragging_) {
                dragging_ = true;
                if (listener_) {
                    listener_->OnSeekStart(position);
                }
            }
            if (listener_) {
                listener_->OnSeekTrack(position, 1);
            }
            break;
        }
        case kSeekThumbPosition:
        case kSeekEndScroll: {
            if (!dragging_) {
                break;
            }
            const int position = bar.value();
            if (listener_) {
                listener_->OnSeekTrack(position, 1);
            }
            // The flag drops after the last track call but before OnSeekEnd, so IsDragging already
            // answers false inside that call.
            dragging_ = false;
            if (listener_) {
                listener_->OnSeekEnd(position);
            }
            break;
        }
        case kSeekDragCancelled:
            dragging_ = false;  // the drag is over, but no seek is wanted
            break;
        default:
            break;
    }
    bar.update();
}

}  // namespace velmar
