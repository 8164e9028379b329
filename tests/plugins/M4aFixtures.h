#pragma once

// M4A fixtures made by the tests: WAVs from sox, ALAC and AAC from ffmpeg
// (a reference encoder, run as a peer), and the WAV's samples to compare.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmar::test {

inline std::string Quoted(const std::filesystem::path& p)
{
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a fixture tool; the test fails when it does.
inline bool RunTool(const std::string& command)
{
    const int rc = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
    EXPECT_EQ(rc, 0) << command;
    return rc == 0;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A music-like WAV (two tones and a little noise) from sox.
inline bool MakeToneWav(const std::filesystem::path& path, std::uint32_t rate, int bits,
                        int channels, double seconds)
{
    return RunTool("sox -D -R -n -r " + std::to_string(rate) + " -b " + std::to_string(bits) +
                   " -c " + std::to_string(channels) + " " + Quoted(path) + " synth " +
                   std::to_string(seconds) + " sine 441 sine 1234 whitenoise vol 0.5");
}

// The data chunk of a plain PCM WAV as sox writes it, or empty.
inline std::vector<std::uint8_t> WavData(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> f = ReadFileBytes(path);
    std::size_t at = 12;
    while (at + 8 <= f.size()) {
        const std::uint32_t size =
            f[at + 4] | (f[at + 5] << 8) | (f[at + 6] << 16) | (std::uint32_t(f[at + 7]) << 24);
        if (std::string(f.begin() + at, f.begin() + at + 4) == "data") {
            const std::size_t n = std::min<std::size_t>(size, f.size() - at - 8);
            return {f.begin() + at + 8, f.begin() + at + 8 + n};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// ffmpeg into an .m4a with its own edit list written in the track's time
// scale, so the declared length is exact to the sample.
inline bool EncodeM4a(const std::filesystem::path& wav, const std::filesystem::path& m4a,
                      const std::string& codecOptions, std::uint32_t rate,
                      const std::string& extra = "")
{
    return RunTool("ffmpeg -nostdin -y -v error -i " + Quoted(wav) + " " + codecOptions +
                   " -movie_timescale " + std::to_string(rate) + " " + extra + " " + Quoted(m4a));
}

// What the library's own decoder makes of a file, as 32-bit floats.
inline std::vector<float> ReferenceFloats(const std::filesystem::path& m4a,
                                          const std::filesystem::path& out)
{
    if (!RunTool("ffmpeg -nostdin -y -v error -i " + Quoted(m4a) + " -f f32le -c:a pcm_f32le " +
                 Quoted(out)))
        return {};
    const std::vector<std::uint8_t> bytes = ReadFileBytes(out);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

}  // namespace velmar::test
