#pragma once

#include <cstdint>
#include <string_view>

namespace velmar {

// The engine's texts, keyed by their string-table ids. The GUI's string
// table carries the same ids and texts.
enum EngineStringId : std::uint32_t {
    kStrColumnPlaying = 25001,
    kStrColumnArtist = 25002,
    kStrColumnTitle = 25003,
    kStrColumnDuration = 25004,
    kStrOpenTitle = 25006,
    kStrAddFilesTitle = 25007,
    kStrLoadPlaylistTitle = 25008,
    kStrSavePlaylistTitle = 25009,
    kStrAllMusicFiles = 25010,
    kStrWaveFile = 25011,
    kStrMp3File = 25012,
    kStrCueSheet = 25013,
    kStrTrackNumber = 25015,  // title of a cue sheet track: "Track %02d"
    kStrParameterError = 25016,
    kStrSequenceError = 25017,
    kStrCantOpenFile = 25018,
    kStrBrokenFile = 25019,
    kStrNoMemoryForFile = 25020,
    kStrReadError = 25021,
    kStrTooLargeFile = 25022,
    kStrUnknownError = 25023,
    kStrDeviceUnavailable = 25024,
    kStrUnsupportedFormat = 25025,
    kStrNotEnoughMemory = 25026,
    kStrDeviceError = 25027,
    kStrCantSavePlaylist = 25028,
    kStrDeviceStopped = 25029,
    kStrTooFewChannels = 25030,
    // "%d entries of the playlist cannot be opened (\"%s\"), among them %s"
    kStrManyMissing = 25031,
    kStrNotAFile = 25032,        // an URL in another player's list
    kStrLeftOutOfList = 25033,   // a track the saved list's format cannot hold
    kStrCantReadFolder = 25034,  // "%s": folder, reason
    kStrDamagedFile = 25040,
    kStrFileEndsEarly = 25041,
    kStrFormatChanges = 25042,
    kStrFileLongerThanHeader = 25043,
    kStrDeviceFailed = 25035,  // "%s": reason, device
};

// The text of an id; empty for an id the engine does not know.
std::u16string_view EngineString(std::uint32_t id);

}  // namespace velmar
