#pragma once

// Files for the cue sheet tests: plain PCM WAV files of a given length
// (the sample bytes are left sparse, so long files cost no disk) and sheets
// written in a chosen encoding.

#include <iconv.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::test {

inline void AppendLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 44.1 kHz 16-bit stereo unless told otherwise; dataBytes of silence.
inline void WriteWav(const std::filesystem::path& path, std::uint32_t dataBytes,
                     std::uint32_t rate = 44100, std::uint16_t channels = 2,
                     std::uint16_t bits = 16)
{
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    std::string header = "RIFF";
    AppendLe(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    AppendLe(header, 16, 4);
    AppendLe(header, 1, 2);
    AppendLe(header, channels, 2);
    AppendLe(header, rate, 4);
    AppendLe(header, rate * align, 4);
    AppendLe(header, align, 2);
    AppendLe(header, bits, 2);
    header += "data";
    AppendLe(header, dataBytes, 4);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
    }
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
