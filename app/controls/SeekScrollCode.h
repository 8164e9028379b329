#pragma once

namespace velmar {

// Scroll notification codes of the seek bar, numbered like the system's own.
enum SeekScrollCode : int {
    kSeekThumbPosition = 4,
    kSeekThumbTrack = 5,
    kSeekEndScroll = 8,
    // Our own: a drag ended without a release worth seeking to (the bar was
    // disabled under the user's hand); ends the drag without a seek.
    kSeekDragCancelled = 0x100,
};

}  // namespace velmar
