/*
 * Turns a text id into its English text through one switch. The views point at string literals, so
 * they stay valid for the whole run and nobody has to free them. Texts with % placeholders are
 * returned unfilled: whoever formats them must pass arguments of the number, type and order given
 * here, so a change to a placeholder has to be matched there. An unknown id gives an empty view.
 */
#include "core/EngineStrings.h"

namespace velmar {

std::u16string_view EngineString(std::uint32_t id)
{
    switch (id) {
        case kStrColumnPlaying:
            // One space, so this heading is not empty as the result for an unknown id is.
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
            // Pads to at least two digits: 7 gives "Track 07", 12 gives "Track 12" and 123 stays
            // "Track 123".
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
            // Eight hex digits hold a whole 32-bit code with its leading zeros: kQueueOtherSlot
            // would read 00000008.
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
        case kStrTooFewChannels:
            // The device's channel count comes before the source's. Both are %d, so swapped
            // arguments would go unnoticed: 2 and 6 must read "2 channels, source 6 channels".
            return u"Playback device has fewer channels than the source media (device = %s / "
                   u"%d channels, source %d channels)";
        case kStrManyMissing:
            return u"%d entries of the playlist cannot be opened (\"%s\"), among them %s";
        case kStrNotAFile:
            return u"Not a playable file, only files can be played (\"%s\")";
        case kStrLeftOutOfList:
            return u"Left out of the saved playlist: its format cannot hold this name (\"%s\")";
        case kStrCantReadFolder:
            return u"Can't read folder (\"%s\"): %s";
        case kStrDamagedFile:
            // The unit "s" after the second placeholder belongs to the text, so that argument is a
            // bare number, while the position before it has to bring its own form.
            return u"Audio file is damaged at %s, %s s replaced by silence (\"%s\")";
        case kStrFileEndsEarly:
            return u"Audio file ends early at %s of %s (\"%s\")";
        case kStrFormatChanges:
            return u"Audio file changes its format at %s and was played up to there (\"%s\")";
        case kStrFileLongerThanHeader:
            return u"Audio file holds more than its header tells; %s of it was played (\"%s\")";
        case kStrDeviceFailed:
            // The reason comes first and the device second, the reverse of the folder message
            // above, where the name leads. All of these are %s, so a mix-up still formats without
            // complaint.
            return u"Playback device failed: %s (device = %s)";
        default:
            // This view has a null data pointer, so callers should test empty() before using
            // data().
            return {};
    }
}

}  // namespace velmar
