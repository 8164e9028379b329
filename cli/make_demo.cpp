// velmar-make-demo FOLDER: writes a short demo library of our own making:
// three WAV tracks at different rates and depths, a DSF and a DSDIFF track,
// each a few seconds of a soft chord.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "VersionInfo.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Length of each track in seconds. Chord fades to zero at this time, and the generators size their
// output as rate times this, such as 44100 * 4 = 176400 frames.
constexpr double kSeconds = 4.0;

// Appends the low n bytes of v, lowest first; n may be at most 8. Dropping the higher bits keeps
// negative samples in two's complement: -2 in three bytes becomes FE FF FF.
void Le(Bytes& out, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The big-endian counterpart, for DSDIFF: the value 10 in eight bytes becomes seven zeros and then
// 0A.
void Be(Bytes& out, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The terminating zero is not appended, so a four-letter chunk id takes exactly four bytes.
void Text(Bytes& out, const char* s)
{
    for (; *s; ++s)
        out.push_back(static_cast<std::uint8_t>(*s));
}

// A chord of three partials with a gentle fade in and out, in -1 .. 1.
double Chord(double t, double root, unsigned channel)
{
    // The smallest term wins: 0.5 at t = 0.1, 1 in the middle, 0.5 again at t = 3.85. Starting and
    // ending at zero avoids clicks.
    const double fade = std::min({1.0, t / 0.2, (kSeconds - t) / 0.3});
    const double w = 2 * std::numbers::pi * root * t;
    // The frequencies stand as 4:5:6, a major chord. The channel number shifts the middle partial
    // by one radian, so left and right differ. The amplitudes sum to 2, so the result stays within
    // -0.5 .. 0.5.
    const double v = std::sin(w) + 0.6 * std::sin(w * 1.25 + channel) + 0.4 * std::sin(w * 1.5);
    return 0.25 * fade * v;
}

// Replaces an existing file. If the open fails, the stream stays in its failed state through the
// write and the result is false.
bool Write(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes Wav(std::uint32_t rate, unsigned bits, double root)
{
    // One frame holds a sample for each of the two channels.
    const auto frames = static_cast<std::uint32_t>(rate * kSeconds);
    const unsigned bytes = bits / 8;
    const std::uint32_t data = frames * 2 * bytes;
    Bytes f;
    Text(f, "RIFF");
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the data
    // header, then the samples.
    Le(f, 36 + data, 4);
    Text(f, "WAVEfmt ");
    Le(f, 16, 4);
    Le(f, 1, 2);
    Le(f, 2, 2);
    Le(f, rate, 4);
    Le(f, rate * 2 * bytes, 4);
    Le(f, 2 * bytes, 2);
    Le(f, bits, 2);
    Text(f, "data");
    Le(f, data, 4);
    // The largest positive sample value, 32767 for 16 bits.
    const double scale = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < 2; ++c) {
            const auto s =
                static_cast<std::int64_t>(std::lround(Chord(i / double(rate), root, c) * scale));
            // Left comes before right within a frame, and only the low 2 or 3 bytes are kept.
            Le(f, static_cast<std::uint64_t>(s), static_cast<int>(bytes));
        }
    }
    return f;
}

// One channel's DSD bits from a second-order sigma-delta modulator, in time
// order, one bool per sample.
std::vector<bool> Modulate(std::uint32_t rate, double root, unsigned channel)
{
    const auto samples = static_cast<std::size_t>(rate * kSeconds);
    std::vector<bool> bits(samples);
    double i1 = 0;
    double i2 = 0;
    double y = 0;
    for (std::size_t n = 0; n < samples; ++n) {
        const double x = Chord(static_cast<double>(n) / rate, root, channel);
        // Here y is still the previous output bit as +1 or -1, so both integrators gather the
        // error against what was already sent. With silent input the first three steps give i2 =
        // 0, -2, -1 and the bits 1, 0, 0.
        i1 += x - y;
        i2 += i1 - y;
        bits[n] = i2 >= 0;
        y = bits[n] ? 1.0 : -1.0;
    }
    return bits;
}

// Each channel fills a whole block in turn, left then right. Samples are packed eight to a byte,
// so the rate must give a sample count divisible by 8.
Bytes Dsf(std::uint32_t rate, double root)
{
    constexpr std::uint32_t kBlock = 4096;
    const std::vector<bool> ch[2] = {Modulate(rate, root, 0), Modulate(rate, root, 1)};
    const std::size_t samples = ch[0].size();
    // Rounds up to whole blocks: 11289600 samples are 1411200 bytes, which need 345 blocks. The
    // unused tail stays zero, and the sample count in the header tells a reader where the sound
    // ends.
    const std::size_t blocks = (samples / 8 + kBlock - 1) / kBlock;
    Bytes data(blocks * kBlock * 2, 0);
    for (unsigned c = 0; c < 2; ++c) {
        for (std::size_t n = 0; n < samples; ++n) {
            const std::size_t byte = n / 8;
            // Skips the finished block pairs, then the left block if this is the right channel.
            // Byte 5000 of the right channel lands at 8192 + 4096 + 904 = 13192.
            const std::size_t at = (byte / kBlock) * kBlock * 2 + c * kBlock + byte % kBlock;
            if (ch[c][n])
                data[at] |= static_cast<std::uint8_t>(1u << (n % 8));  // earliest bit lowest
        }
    }
    Bytes f;
    // DSF chunk sizes include their own 12-byte headers, unlike those of WAV and DSDIFF, hence 12
    // plus the data here and in the data chunk.
    const std::uint64_t total = 28 + 52 + 12 + data.size();
    Text(f, "DSD ");
    Le(f, 28, 8);
    Le(f, total, 8);
    // Offset of the metadata; 0 means there is none.
    Le(f, 0, 8);
    Text(f, "fmt ");
    Le(f, 52, 8);
    Le(f, 1, 4);  // version
    Le(f, 0, 4);  // raw DSD
    Le(f, 2, 4);  // stereo
    Le(f, 2, 4);  // channels
    Le(f, rate, 4);
    Le(f, 1, 4);  // bits per sample, earliest bit lowest
    Le(f, samples, 8);
    Le(f, kBlock, 4);
    Le(f, 0, 4);
    Text(f, "data");
    Le(f, 12 + data.size(), 8);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Inner chunks are built first because each size is written ahead of its content. Sizes leave out
// the 12 bytes of id and size.
Bytes Dff(std::uint32_t rate, double root, const char* title)
{
    const std::vector<bool> ch[2] = {Modulate(rate, root, 0), Modulate(rate, root, 1)};
    const std::size_t bytes = ch[0].size() / 8;
    Bytes sound(bytes * 2, 0);
    for (unsigned c = 0; c < 2; ++c) {
        for (std::size_t n = 0; n < bytes * 8; ++n) {
            // Channels alternate byte by byte, with the earliest bit highest. Sample 10 of the
            // right channel sets 0x20 in byte 3.
            if (ch[c][n])
                sound[(n / 8) * 2 + c] |= static_cast<std::uint8_t>(0x80u >> (n % 8));
        }
    }
    Bytes prop;
    Text(prop, "SND ");
    Text(prop, "FS  ");
    Be(prop, 4, 8);
    Be(prop, rate, 4);
    Text(prop, "CHNL");
    // Two bytes of channel count and two four-byte channel ids.
    Be(prop, 10, 8);
    Be(prop, 2, 2);
    Text(prop, "SLFTSRGT");
    Text(prop, "CMPR");
    // Covers the 4-byte id, the length byte, 14 characters and the zero that makes the total even.
    Be(prop, 20, 8);
    Text(prop, "DSD ");
    prop.push_back(14);
    Text(prop, "not compressed");
    prop.push_back(0);
    Bytes body;
    Text(body, "DSD ");
    Text(body, "FVER");
    Be(body, 4, 8);
    Be(body, 0x01050000, 4);
    Text(body, "PROP");
    Be(body, prop.size(), 8);
    body.insert(body.end(), prop.begin(), prop.end());
    const std::string t = title;
    Text(body, "DITI");
    const std::size_t ditiSize = 4 + t.size();
    Be(body, ditiSize, 8);
    Be(body, t.size(), 4);
    Text(body, title);
    // The pad byte keeps the next chunk at an even offset and is not counted in ditiSize. "Chord
    // in D" gives 14 and needs none.
    if (ditiSize % 2 != 0)
        body.push_back(0);
    Text(body, "DSD ");
    Be(body, sound.size(), 8);
    body.insert(body.end(), sound.begin(), sound.end());
    Bytes f;
    Text(f, "FRM8");
    Be(f, body.size(), 8);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

}  // namespace

constexpr const char* kUsage =
    "usage: velmar-make-demo [--] FOLDER\n"
    "Writes five short demo tracks of our own making into FOLDER (made when\n"
    "missing): WAV at 44.1, 48 and 96 kHz, a DSF and a DSDIFF track. Files of\n"
    "the same names in FOLDER are replaced.\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n";

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" or an empty argument counts as a folder, as does whatever follows "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            folders.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-V" || arg == "--version") {
            std::printf("%s %s\n", velmar::version::kProductName, velmar::version::kFileVersion);
            return 0;
        } else {
            std::fprintf(stderr, "velmar-make-demo: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Wrong usage exits with 2, a failed write with 1.
    if (folders.size() != 1) {
        std::fprintf(stderr, "velmar-make-demo: give one FOLDER\n%s", kUsage);
        return 2;
    }
    const fs::path folder = folders[0];
    std::error_code ec;
    // The error code overload does not throw; if the folder cannot be made, the first Write fails
    // and reports it.
    fs::create_directories(folder, ec);
    // Stops at the first failure: later tracks are not even generated, while those already written
    // stay.
    bool ok = Write(folder / "01 Chord in A (44.1 kHz 16 bit).wav", Wav(44100, 16, 220.0)) &&
              Write(folder / "02 Chord in C (48 kHz 24 bit).wav", Wav(48000, 24, 261.63)) &&
              Write(folder / "03 Chord in E (96 kHz 24 bit).wav", Wav(96000, 24, 329.63)) &&
              Write(folder / "04 Chord in G (DSD64).dsf", Dsf(2822400, 196.0)) &&
              Write(folder / "05 Chord in D (DSD64).dff", Dff(2822400, 293.66, "Chord in D"));
    if (!ok) {
        std::fprintf(stderr, "velmar-make-demo: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
