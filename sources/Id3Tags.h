#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Synchsafe.h"
#include "sources/CSmartFileReader.h"

namespace velmar {

// What an ID3v1 or ID3v2 tag of a file says; empty and zero when absent.
struct Id3Tag {
    bool present = false;
    std::uint64_t tagOffset = 0;  // first byte of the tag in the file
    std::uint64_t tagSize = 0;    // all bytes of the tag
    std::u16string artist;
    std::u16string album;
    std::u16string title;
    std::int32_t trackNumber = 0;
    // Gapless data of an iTunSMPB comment.
    std::uint32_t smpbDelay = 0;
    std::uint32_t smpbPadding = 0;
    std::uint64_t smpbSamples = 0;
};

inline constexpr std::uint64_t kId3v1Bytes = 128;
inline constexpr std::uint64_t kId3v1EnhancedBytes = 355;
inline constexpr std::size_t kId3v2HeaderBytes = 10;

// The ID3v1 tag at the end of the data (start, length). False when there is none.
bool ReadId3v1(CSmartFileReader& reader, std::uint64_t dataStart, std::uint64_t dataLength,
               Id3Tag* tag);
// The ID3v2 tag at the start of the data. False when there is none or it is damaged.
bool ReadId3v2(CSmartFileReader& reader, std::uint64_t dataStart, std::uint64_t dataLength,
               Id3Tag* tag);
// Walks the frames of a whole ID3v2 tag in memory (header included). False when damaged.
bool ParseId3v2(std::span<const std::uint8_t> wholeTag, Id3Tag* tag);

// Title and artist from the frames of an ID3v2 tag kept in a WAV file's
// "id3 " chunk: a field already filled is kept, and a title or artist frame
// that runs past the tag ends the walk.
void ReadId3ChunkTexts(std::span<const std::uint8_t> chunk, std::u16string* title,
                       std::u16string* artist);

}  // namespace velmar
