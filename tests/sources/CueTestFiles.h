#pragma once

// Files for the cue sheet tests: plain PCM WAV files of a given length
// (the sample bytes are left sparse, so long files cost no disk) and text
// in a chosen encoding.

#include <iconv.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/WavWriter.h"

namespace velmar::test {

// 44.1 kHz 16-bit stereo unless told otherwise; dataBytes of silence.
inline void WriteWav(const std::filesystem::path& path, std::uint32_t dataBytes,
                     std::uint32_t rate = 44100, std::uint16_t channels = 2,
                     std::uint16_t bits = 16)
{
    const Bytes chunks =
        Join({Chunk("fmt ", FmtBody(1, channels, rate, bits)), Chunk("data", {}, dataBytes)});
    const Bytes header =
        Riff(chunks, "WAVE", static_cast<std::uint32_t>(4 + chunks.size() + dataBytes));
    WriteBytes(path, header);
    std::filesystem::resize_file(path, header.size() + dataBytes);
}

// A CD-format WAV file of whole seconds.
inline void WriteWavSeconds(const std::filesystem::path& path, std::uint32_t seconds)
{
    WriteWav(path, seconds * 176400u);
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// UTF-8 text converted to another character set by iconv ("CP932", "UTF-16LE", ...).
inline std::string Encode(std::string_view utf8, const char* charset)
{
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no converter");
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const std::size_t r = ::iconv(cd, &in, &inLeft, &to, &toLeft);
    ::iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        throw std::runtime_error("cannot convert");
    out.resize(out.size() - toLeft);
    return out;
}

}  // namespace velmar::test
