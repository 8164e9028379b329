/*
 * Builds repeatable PCM samples, wraps them in WAV files, has the command-line encoder turn those
 * into FLAC, and reads samples back for comparison. MakePcm's bytes go through WriteWav to disk
 * and from there to a tool run by RunTool. The way back is either WavData, which picks the samples
 * out of a WAV file, or ReadFrames, which drives a plug-in. Failures inside the helpers are
 * reported as non-fatal test failures, so a caller still gets a path or a possibly short vector.
 */
#include "plugins/PcmFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velmar::test {

namespace {

// Appends the low `bytes` bytes of v, lowest first. Negative samples arrive in two's complement,
// so cutting off the high bytes keeps their value: -2 in three bytes is FE FF FF.
void Le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> MakePcm(const PcmSpec& spec)
{
    const unsigned container = spec.ContainerBytes();
    std::vector<std::uint8_t> out;
    out.reserve(spec.frames * spec.BlockAlign());
    // The generator state depends on the seed alone, so equal specs give equal bytes and a test
    // can rebuild its expected data.
    std::uint32_t state = 0x9E3779B9u ^ (spec.seed * 2654435761u);
    const double full = std::ldexp(1.0, static_cast<int>(spec.bits) - 1) - 1.0;
    // Noise spans [-noise, noise): at 16 bits noise is 256, giving -256 to 255. At 8 bits or fewer
    // it is 2.
    const std::int64_t noise =
        std::max<std::int64_t>(1, std::int64_t{1} << (spec.bits > 8 ? spec.bits - 8 : 1));
    // Unused low bits of the container: 20-bit samples take 3 bytes, so the shift is 4.
    const unsigned shift = container * 8 - spec.bits;
    for (std::uint64_t i = 0; i < spec.frames; ++i) {
        for (unsigned c = 0; c < spec.channels; ++c) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Each channel has its own pitch, so swapped channels show up in a comparison.
            const double tone = std::sin(static_cast<double>(i) * (0.01 + 0.003 * c) + spec.seed);
            std::int64_t v = static_cast<std::int64_t>(tone * full * 0.6) +
                             static_cast<std::int64_t>(state % (2 * noise)) - noise;
            // Keeps the sample within the signed range of its valid bits, -32768 to 32767 at 16
            // bits, before it is shifted.
            v = std::clamp<std::int64_t>(v, -static_cast<std::int64_t>(full) - 1,
                                         static_cast<std::int64_t>(full));
            Le(out, static_cast<std::uint64_t>(v) << shift, static_cast<int>(container));
        }
    }
    return out;
}

void WriteWav(const std::filesystem::path& path, const PcmSpec& spec,
              const std::vector<std::uint8_t>& data)
{
    // The plain header has one field for bits, which holds the container size here. Valid bits
    // such as 20 in 24 need the extensible form.
    const bool extensible = spec.channels > 2 || spec.bits > 16 || spec.bits % 8 != 0;
    std::vector<std::uint8_t> f;
    // The 40 bytes are the 16 common ones plus 2 for the extension size, 2 for the valid bits, 4
    // for the speaker mask and 16 for the format identifier.
    const std::uint32_t fmtSize = extensible ? 40 : 16;
    f.insert(f.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: "WAVE", the fmt chunk with its 8-byte header, and the data
    // chunk with its own.
    Le(f, 4 + 8 + fmtSize + 8 + data.size(), 4);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Le(f, fmtSize, 4);
    Le(f, extensible ? 0xFFFE : 1, 2);
    Le(f, spec.channels, 2);
    Le(f, spec.rate, 4);
    Le(f, spec.rate * spec.BlockAlign(), 4);
    Le(f, spec.BlockAlign(), 2);
    Le(f, spec.ContainerBytes() * 8, 2);
    if (extensible) {
        Le(f, 22, 2);
        Le(f, spec.bits, 2);
        // Indexed by channel count, so an extensible file may have at most 8 channels.
        const std::uint32_t masks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
        Le(f, masks[spec.channels], 4);
        const std::uint8_t pcm[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                      0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f.insert(f.end(), std::begin(pcm), std::end(pcm));
    }
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    Le(f, data.size(), 4);
    f.insert(f.end(), data.begin(), data.end());
    WriteFileBytes(path, f);
}

bool RunTool(const std::string& command)
{
    const int rc = std::system((command + " 1>&2").c_str());
    return rc == 0;
}

std::string Quote(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Leaves the intermediate WAV beside the result. The path is returned even when the encoder fails,
// so the failure is recorded here and again when the file is opened.
std::filesystem::path EncodeFlac(const std::filesystem::path& dir, const std::string& name,
                                 const PcmSpec& spec, const std::vector<std::uint8_t>& data,
                                 const std::string& options)
{
    const std::filesystem::path wav = dir / (name + ".wav");
    const std::filesystem::path flac = dir / (name + ".flac");
    WriteWav(wav, spec, data);
    EXPECT_TRUE(
        RunTool("flac -s -f --no-padding " + options + " -o " + Quote(flac) + " " + Quote(wav)))
        << name;
    return flac;
}

// A file that cannot be opened gives an empty vector, with no failure recorded.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> WavData(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> f = ReadBytes(path);
    // Chunks start after the 12-byte RIFF header. The loop needs a whole 8-byte chunk header
    // before it looks at one.
    for (std::size_t at = 12; at + 8 <= f.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, f.data() + at + 4, 4);
        if (std::memcmp(f.data() + at, "data", 4) == 0) {
            // A declared size beyond the end of the file is cut to the bytes that are there.
            const std::size_t n = std::min<std::size_t>(size, f.size() - at - 8);
            return {f.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    f.begin() + static_cast<std::ptrdiff_t>(at + 8 + n)};
        }
        // Chunks are padded to an even length: a 5-byte chunk moves the position by 8 + 5 + 1 =
        // 14.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in " << path;
    return {};
}

std::vector<std::uint8_t> ReadFrames(CPlayerPluginIF& plugin, std::int64_t first,
                                     std::int64_t count, std::int64_t piece, unsigned blockAlign)
{
    std::vector<std::uint8_t> out;
    std::int64_t at = first;
    while (at < first + count) {
        // SetRange takes an inclusive end. Ten frames from 0 in pieces of 4 ask for 0-3, 4-7 and
        // 8-9.
        const std::int64_t last = std::min(at + piece, first + count) - 1;
        EXPECT_EQ(plugin.SetRange(static_cast<std::int32_t>(at), static_cast<std::int32_t>(last)),
                  kPluginOk);
        std::uint8_t* data = nullptr;
        std::int32_t bytes = 0;
        const std::int32_t rc = plugin.ReadData(&data, &bytes);
        EXPECT_EQ(rc, kPluginOk);
        // An empty read also ends the loop, since `at` would otherwise never advance.
        if (rc != kPluginOk || bytes <= 0) {
            plugin.ReleaseData();
            break;
        }
        EXPECT_EQ(bytes % blockAlign, 0u);
        out.insert(out.end(), data, data + bytes);
        // Advances by what was delivered, not by what was asked, so a short read is continued from
        // where it stopped. The bytes are copied out before the buffer is released.
        at += bytes / blockAlign;
        plugin.ReleaseData();
    }
    return out;
}

}  // namespace velmar::test
