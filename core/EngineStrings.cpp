#include "core/EngineStrings.h"

namespace velmar {

std::u16string_view EngineString(std::uint32_t id)
{
    switch (id) {
        case kStrColumnPlaying:
            return u" ";
        case kStrColumnArtist:
            return u"Artist";
        case kStrColumnTitle:
            return u"Title";
        case kStrColumnDuration:
            return u"Duration";
        case kStrOpenTitle:
            return u"Open";
        case kStrAddFilesTitle:
            return u"Add files";
        case kStrLoadPlaylistTitle:
            return u"Load playlist";
        case kStrSavePlaylistTitle:
            return u"Save playlist";
        case kStrAllMusicFiles:
            return u"All music files";
        case kStrWaveFile:
            return u"WAVE File";
        case kStrMp3File:
            return u"MP3 File";
        case kStrCueSheet:
            return u"Cue Sheet";
        case kStrTrackNumber:
            return u"Track %02d";
        case kStrParameterError:
            return u"Parameter error occurred (may be a BUG)";
        case kStrSequenceError:
            return u"Illegal control sequence error occurred (may be a BUG)";
        case kStrCantOpenFile:
            return u"Can't open file (\"%s\")";
        case kStrBrokenFile:
            return u"Audio file is broken (\"%s\")";
        case kStrNoMemoryForFile:
            return u"Can't allocate enough memory (\"%s\")";
        case kStrReadError:
            return u"Error has been occurred when reading audio data (\"%s\")";
        case kStrTooLargeFile:
            return u"Too large file (\"%s\")";
        case kStrUnknownError:
            return u"Unknown error (error code = %08x)";
        case kStrDeviceUnavailable:
            return u"Playback device is not available (device = %s)";
        case kStrUnsupportedFormat:
            return u"Playback device does not support source media format (device = %s / %s / %d "
                   u"[Hz])";
        case kStrNotEnoughMemory:
            return u"Not enough memory";
        case kStrDeviceError:
            return u"audio device error (code = %d)";
        case kStrCantSavePlaylist:
            return u"Can't save playlist (\"%s\")";
        case kStrDeviceStopped:
            return u"Playback device stopped responding (device = %s)";
        default:
            return {};
    }
}

}  // namespace velmar
