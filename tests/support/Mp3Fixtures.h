#pragma once

// The MP3 fixtures that the build encodes with sox and lame, and small
// helpers to read them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/mpg123/CMp3FrameDecoder.h"

namespace velmar::test {

inline std::filesystem::path Mp3Fixture(const std::string& name)
{
    return std::filesystem::path(VELMAR_MP3_FIXTURES) / name;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 16-bit samples of a WAV fixture written by sox (44-byte header).
inline std::vector<std::int16_t> WavSamples(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

// Everything the frame decoder makes of the bytes, fed in pieces of `piece` bytes.
inline std::vector<std::int16_t> RawDecode(const std::vector<std::uint8_t>& mp3,
                                           const Mp3PcmFormat& format, std::size_t piece)
{
    CMp3FrameDecoder decoder;
    std::vector<std::int16_t> samples;
    if (!decoder.Open(format))
        return samples;
    std::vector<std::uint8_t> out(64 * 1024);
    std::size_t pos = 0;
    bool first = true;
    for (;;) {
        const std::size_t n = std::min(piece, mp3.size() - pos);
        unsigned flags = first ? kMp3ConvertStart : 0;
        flags |= pos + n >= mp3.size() ? kMp3ConvertEnd : kMp3ConvertBlockAlign;
        Mp3ConvertResult result;
        if (!decoder.Convert({mp3.data() + pos, n}, flags, out, &result))
            break;
        first = false;
        pos += result.used;
        const auto* s = reinterpret_cast<const std::int16_t*>(out.data());
        samples.insert(samples.end(), s, s + result.produced / 2);
        if (result.produced == 0 && result.used == 0)
            break;
    }
    return samples;
}

}  // namespace velmar::test
