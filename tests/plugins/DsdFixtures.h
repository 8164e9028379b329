#pragma once

// Writers of small DSF and DSDIFF files for the tests, and the words a
// reader must deliver for them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmar::test {

// A DSD bit stream: per channel, bytes in time order, earliest sample in bit 7.
struct DsdStream {
    std::uint32_t rate = 2822400;
    std::vector<std::vector<std::uint8_t>> channels;

    std::size_t Bytes() const { return channels.empty() ? 0 : channels[0].size(); }
};

DsdStream MakeStream(std::size_t channels, std::size_t bytesPerChannel, std::uint32_t rate,
                     std::uint32_t seed = 1);

// ID3v2 frame: identifier and its body (for text frames the encoding byte first).
struct Id3FrameSpec {
    std::string id;
    std::vector<std::uint8_t> body;
    std::uint8_t flags2 = 0;
};
Id3FrameSpec TextFrame(const std::string& id, std::uint8_t encoding, const std::string& text);

struct Id3Tag {
    int version = 3;
    std::vector<Id3FrameSpec> frames;
    // Version 3: 6 or 10 (the size field's value) with `padding`; version 4:
    // the whole extended header's size. 0: none.
    std::uint32_t extendedSize = 0;
    std::uint32_t padding = 0;
};
std::vector<std::uint8_t> BuildId3(const Id3Tag& tag);

struct DsfOptions {
    std::vector<std::uint8_t> id3;  // metadata chunk after the data; empty: none
    std::uint32_t bitsPerSample = 1;
    std::uint32_t blockSize = 4096;
    std::int64_t channelsField = -1;  // -1: the stream's count
    std::int64_t sampleCount = -1;    // -1: the stream's bits per channel
};
std::vector<std::uint8_t> BuildDsf(const DsdStream& stream, const DsfOptions& options = {});

struct DffOptions {
    std::string artist;                                           // DIAR, empty: none
    std::string title;                                            // DITI, empty: none
    std::vector<std::pair<std::uint16_t, std::string>> comments;  // COMT (type, text)
    std::vector<std::uint8_t> id3;  // "ID3 " chunk after the sound data
    bool dst = false;               // a DST chunk instead of the DSD chunk
    std::int64_t channelsField = -1;
};
std::vector<std::uint8_t> BuildDff(const DsdStream& stream, const DffOptions& options = {});

// Words a reader delivers for words [first, first + count) of every channel.
std::vector<std::uint8_t> ExpectedNative(const DsdStream& stream, std::size_t first,
                                         std::size_t count);
std::vector<std::uint8_t> ExpectedDop(const DsdStream& stream, std::size_t first,
                                      std::size_t count);

// Offset of the DSDIFF chunk with this identifier and body size; 0 when there is none.
std::size_t FindChunk(const std::vector<std::uint8_t>& image, const char* id, std::uint64_t size);

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace velmar::test
