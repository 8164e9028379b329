#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// A cue sheet carried inside a FLAC file: the CUESHEET metadata block, or a
// CUESHEET Vorbis comment holding a whole sheet.

// The metadata blocks of a FLAC file that tell its tracks.
struct FlacSheetBlocks {
    std::uint32_t sampleRate = 0;        // from STREAMINFO
    std::vector<std::uint8_t> cueSheet;  // the CUESHEET block's body, when present
    std::vector<std::uint8_t> comments;  // the VORBIS_COMMENT block's body, when present
};

// Sheet text for the image named imageName (a name in its own folder): from
// the comment when it holds a sheet (its FILE lines made to name the image,
// its titles kept), else from the CUESHEET block (audio tracks with every
// index point, in CD frames), with the comment's ARTIST as the performer.
// nullopt when neither gives a track. Pure.
std::optional<std::u16string> FlacEmbeddedSheetText(const FlacSheetBlocks& blocks,
                                                    std::u16string_view imageName);

// A whole sheet kept in a tag (a CUESHEET comment, an APEv2 "Cuesheet"
// item) as the sheet of the image named imageName: its FILE lines name the
// image (one is added when it has none), its titles are kept. nullopt when
// it has no TRACK line. Pure.
std::optional<std::u16string> TagSheetText(const std::string& sheet, std::u16string_view imageName);

// Reads the metadata blocks at the head of the FLAC file at path (only the
// three above are kept, each bounded by the file's size); nullopt when the
// file is no FLAC file or cannot be read.
std::optional<FlacSheetBlocks> ReadFlacSheetBlocks(const std::u16string& path);

}  // namespace velmar
