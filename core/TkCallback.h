#pragma once

#include <cstdint>
#include <string>

namespace velmar {

// What goes with the "a track starts" report; the receiver deletes it.
struct PlayingInfo {
    std::uint32_t lengthSeconds = 0;  // track length in CD frames / 75, truncated
    std::int32_t index = 0;           // list index of the track
    std::int32_t userFlag = 0;        // nonzero: started by the user, clear the selection
};

// Play-state report kinds.
enum PlayStateKind : std::int32_t {
    kPlayStateStopped = 0,  // data: CD mode (0 or 1)
    kPlayStatePlaying = 1,  // data: new PlayingInfo*, owned by the receiver
    kPlayStatePause = 2,    // data: 0 now paused, 1 resumed
    kPlayStateLoading = 3,  // data: percent loaded into memory
};

// Playlist change kinds.
enum PlaylistChangeKind : std::int32_t {
    kPlaylistEdited = 0,
    kPlaylistIsAudioCd = 1,
    kPlaylistReplaced = 2,
};

// The toolkit's reports to the user interface. Called on the threads each
// operation names; an implementation must be safe to call from them.
class ITkCallback {
public:
    virtual ~ITkCallback() = default;
    // Player thread, first thing for every play request.
    virtual void OnBeforePlay() = 0;
    // Player thread; kind 3 on a reader thread.
    virtual void OnPlayStateChanged(std::int32_t kind, std::intptr_t data) = 0;
    // Player thread and the renderer's timer thread.
    virtual void OnPlayTime(std::int32_t trackSeconds, std::int32_t playlistSeconds) = 0;
    // User-interface thread.
    virtual void OnPlaylistChanged(std::int32_t kind) = 0;
    // Nobody calls these two.
    virtual void OnReservedFlag(bool flag) = 0;
    virtual void OnReserved() = 0;
    // Player thread: the name of a requested track that cannot be played; the
    // receiver deletes the text; a set flag asks it to clear the selection.
    virtual void OnTrackTitle(std::u16string* title, bool userFlag) = 0;
    // Player thread, after the stopped report: playback has come to its end
    // without a request to stop. The device has played the last sample of
    // the last track (and is stopped), or nothing more can be played (the
    // rest of the list unplayable, the device lost, no memory). A skip past
    // an unplayable track is no end. Not reported after TkStop.
    virtual void OnListEnded() {}
};

}  // namespace velmar
