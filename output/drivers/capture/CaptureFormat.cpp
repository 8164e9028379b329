/*
 * Builds WAV, RF64 and DSDIFF headers in memory, interleaves channel buffers into file order, maps
 * the music range onto the units of one buffer half, and makes and reads capture file names. A
 * header's length depends on the channel count and not on the data size, so a later header fits
 * exactly over an earlier one. The size functions must add up to what the header functions append,
 * because the sizes written into the headers are derived from them.
 */
#include "output/drivers/capture/CaptureFormat.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output/drivers/SpeakerLayout.h"

namespace velmar {
namespace {

// Appends numbers in a stated byte order whatever the machine's own is: Le for the WAV headers, Be
// for DSDIFF. 0x1234 as two bytes goes out as 34 12 or as 12 34.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Tag(const char (&id)[5]) { Text(id); }
    void Le16(std::uint16_t v) { Le(v, 2); }
    void Le32(std::uint32_t v) { Le(v, 4); }
    void Le64(std::uint64_t v) { Le(v, 8); }
    void Be16(std::uint16_t v) { Be(v, 2); }
    void Be32(std::uint32_t v) { Be(v, 4); }
    void Be64(std::uint64_t v) { Be(v, 8); }
    void Byte(std::uint8_t v) { out_.push_back(v); }
    void Text(const char* s)
    {
        for (; *s != '\0'; ++s)
            out_.push_back(static_cast<std::uint8_t>(*s));
    }

private:
    void Le(std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Be(std::uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& out_;
};

constexpr char kCompressionName[] = "not compressed";

// CMPR: type, then a counted text padded to an even length.
constexpr std::size_t CmprDataBytes()
{
    // One count byte and 14 characters make 15, a pad byte makes 16, and with the four-byte type
    // the chunk holds 20.
    const std::size_t text = 1 + sizeof(kCompressionName) - 1;
    return 4 + text + (text % 2);
}
constexpr std::size_t ChnlDataBytes(unsigned channels)
{
    return 2 + 4 * std::size_t{channels};
}
constexpr std::size_t PropDataBytes(unsigned channels)
{
    // Each inner chunk costs 12 bytes for its identifier and 64-bit size. Stereo: 4 + 16 + 22 + 32
    // = 74.
    return 4 + (12 + 4) + (12 + ChnlDataBytes(channels)) + (12 + CmprDataBytes());
}

void ChannelId(ByteWriter& w, unsigned channels, unsigned index)
{
    static const char* const kStereo[] = {"SLFT", "SRGT"};
    static const char* const kFive[] = {"MLFT", "MRGT", "C   ", "LS  ", "RS  "};
    static const char* const kSix[] = {"MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  "};
    if (channels == 2) {
        w.Text(kStereo[index]);
    } else if (channels == 5) {
        w.Text(kFive[index]);
    } else if (channels == 6) {
        w.Text(kSix[index]);
    } else {
        // Other channel counts get numbered names from C001 on.
        char id[5];
        id[0] = 'C';
        id[1] = static_cast<char>('0' + (index + 1) / 100 % 10);
        id[2] = static_cast<char>('0' + (index + 1) / 10 % 10);
        id[3] = static_cast<char>('0' + (index + 1) % 10);
        id[4] = 0;
        w.Text(id);
    }
}

}  // namespace

constexpr std::size_t kDs64BodyBytes = 28;  // three 64-bit sizes and an empty table
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::size_t FmtBodyBytes(unsigned channels)
{
    return channels > 2 ? 40 : 16;
}

std::size_t WavHeaderBytes(unsigned channels)
{
    // Stereo: 12 + 36 + 24 + 8 = 80 bytes. The ds64 room is counted for a plain file as well.
    return 12 + (8 + kDs64BodyBytes) + (8 + FmtBodyBytes(channels)) + 8;
}

std::uint64_t WavPlainDataLimit(unsigned channels)
{
    // The RIFF size counts all but the file's first 8 bytes, so it overflows before the data size
    // does: in stereo the data may reach 4294967295 - 72 = 4294967223 bytes.
    return 0xFFFFFFFFull - (WavHeaderBytes(channels) - 8);
}

std::uint32_t WavChannelMask(unsigned channels)
{
    return StandardSpeakerMask(channels);
}

std::vector<std::uint8_t> WavHeader(unsigned channels, std::uint32_t rate, std::uint64_t dataBytes,
                                    std::uint64_t rf64Above)
{
    const std::size_t headerBytes = WavHeaderBytes(channels);
    const bool rf64 = dataBytes > rf64Above;
    const std::uint64_t riffBytes = headerBytes - 8 + dataBytes;
    const std::uint32_t blockAlign = 4 * channels;
    std::vector<std::uint8_t> out;
    out.reserve(headerBytes);
    ByteWriter w(out);
    w.Tag(rf64 ? "RF64" : "RIFF");
    // RF64 sets a 32-bit size to 0xFFFFFFFF to say that the real one is in ds64.
    w.Le32(rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(riffBytes));
    w.Tag("WAVE");
    // The same room either way, so the data never move.
    w.Tag(rf64 ? "ds64" : "JUNK");
    w.Le32(kDs64BodyBytes);
    if (rf64) {
        w.Le64(riffBytes);
        w.Le64(dataBytes);
        // The count of frames; zero channels would otherwise divide by zero.
        w.Le64(blockAlign == 0 ? 0 : dataBytes / blockAlign);
        w.Le32(0);  // no table of other chunk sizes
    } else {
        for (std::size_t i = 0; i < kDs64BodyBytes; ++i)
            w.Byte(0);
    }
    w.Tag("fmt ");
    w.Le32(static_cast<std::uint32_t>(FmtBodyBytes(channels)));
    w.Le16(channels > 2 ? kFormatExtensible : kFormatPcm);
    w.Le16(static_cast<std::uint16_t>(channels));
    w.Le32(rate);
    w.Le32(static_cast<std::uint32_t>(std::uint64_t{rate} * blockAlign));
    w.Le16(static_cast<std::uint16_t>(blockAlign));
    w.Le16(32);
    // The longer form adds 2 + 22 bytes to the 16 before it, the 40 that FmtBodyBytes promises.
    if (channels > 2) {
        w.Le16(22);  // the extension's length
        w.Le16(32);  // valid bits
        w.Le32(WavChannelMask(channels));
        // The integer PCM sub-format GUID.
        static constexpr std::uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                      0x00, 0x38, 0x9B, 0x71};
        for (const std::uint8_t b : kPcmGuid)
            w.Byte(b);
    }
    w.Tag("data");
    w.Le32(rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes));
    return out;
}

std::size_t DsdiffHeaderBytes(unsigned channels)
{
    return 12 + 4 + 16 + 12 + PropDataBytes(channels) + 12;
}

std::vector<std::uint8_t> DsdiffHeader(unsigned channels, std::uint32_t rate,
                                       std::uint64_t dataBytes)
{
    const std::size_t headerBytes = DsdiffHeaderBytes(channels);
    std::vector<std::uint8_t> out;
    out.reserve(headerBytes);
    ByteWriter w(out);
    w.Tag("FRM8");
    // Counts everything after this chunk's own 12 bytes, the pad byte too; the data chunk's size
    // below leaves the pad out. Stereo with 1000 data bytes: 130 - 12 + 1000 = 1118.
    w.Be64(headerBytes - 12 + dataBytes + (dataBytes % 2));
    w.Tag("DSD ");
    w.Tag("FVER");
    w.Be64(4);
    w.Be32(0x01050000);
    w.Tag("PROP");
    w.Be64(PropDataBytes(channels));
    w.Tag("SND ");
    w.Tag("FS  ");
    w.Be64(4);
    w.Be32(rate);
    w.Tag("CHNL");
    w.Be64(ChnlDataBytes(channels));
    w.Be16(static_cast<std::uint16_t>(channels));
    for (unsigned i = 0; i < channels; ++i)
        ChannelId(w, channels, i);
    w.Tag("CMPR");
    w.Be64(CmprDataBytes());
    w.Tag("DSD ");
    w.Byte(sizeof(kCompressionName) - 1);
    w.Text(kCompressionName);
    if ((1 + sizeof(kCompressionName) - 1) % 2 != 0)
        w.Byte(0);
    w.Tag("DSD ");
    w.Be64(dataBytes);
    return out;
}

void InterleaveUnits(std::span<const std::uint8_t* const> channels, std::size_t unitBytes,
                     std::size_t units, std::span<std::uint8_t> out)
{
    const std::size_t count = channels.size();
    // An output that is too small is left untouched, so the caller must size it for all channels.
    if (out.size() < count * units * unitBytes)
        return;
    std::uint8_t* to = out.data();
    if (unitBytes == 1 && count == 2) {
        const std::uint8_t* left = channels[0];
        const std::uint8_t* right = channels[1];
        std::size_t u = 0;
#if defined(__SSE2__)
        // Sixteen bytes of each channel per step; the rest one by one.
        for (; u + 16 <= units; u += 16, to += 32) {
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + u));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + u));
            // The low halves give l0 r0 to l7 r7 and the high halves l8 r8 to l15 r15, the same
            // order as the plain loop below.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi8(l, r));
        }
#endif
        for (; u < units; ++u) {
            *to++ = left[u];
            *to++ = right[u];
        }
    } else if (unitBytes == 1) {
        for (std::size_t u = 0; u < units; ++u)
            for (std::size_t c = 0; c < count; ++c)
                *to++ = channels[c][u];
    } else if (unitBytes == 4) {
        for (std::size_t u = 0; u < units; ++u)
            for (std::size_t c = 0; c < count; ++c, to += 4)
                std::memcpy(to, channels[c] + u * 4, 4);
    } else {
        for (std::size_t u = 0; u < units; ++u)
            for (std::size_t c = 0; c < count; ++c, to += unitBytes)
                std::memcpy(to, channels[c] + u * unitBytes, unitBytes);
    }
}

UnitRange MusicUnits(std::uint64_t halfFirst, std::size_t units, unsigned samplesPerUnit,
                     std::uint64_t first, std::uint64_t end)
{
    if (samplesPerUnit == 0 || end <= first)
        return {};
    // The start is rounded down and the end up, so no sample of the music is lost. With eight
    // samples per unit, a half of 512 units from sample 4096 and a range of 5000 to 8001 cover
    // units 625 to 1001 (exclusive) against 512 to 1024, which gives first 113 and count 376.
    const std::uint64_t firstUnit = first / samplesPerUnit;
    // The remainder is tested because adding samplesPerUnit - 1 could overflow for kNoMusicEnd.
    const std::uint64_t endUnit = end / samplesPerUnit + (end % samplesPerUnit != 0 ? 1 : 0);
    const std::uint64_t halfUnit = halfFirst / samplesPerUnit;
    const std::uint64_t from = std::max(firstUnit, halfUnit);
    const std::uint64_t to = std::min(endUnit, halfUnit + units);
    if (to <= from)
        return {};
    return {static_cast<std::size_t>(from - halfUnit), static_cast<std::size_t>(to - from)};
}

std::string CaptureFileName(unsigned number, CaptureKind kind, std::uint32_t rate)
{
    std::string digits = std::to_string(number);
    // 7 becomes 0007; numbers past 9999 keep all their digits.
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits + (kind == CaptureKind::Pcm ? "-pcm-" : "-dsd-") + std::to_string(rate) +
           (kind == CaptureKind::Pcm ? ".wav" : ".dff");
}

unsigned CaptureFileNumber(const std::string& fileName)
{
    std::size_t i = 0;
    unsigned long value = 0;
    // Nine digits at most keep the value in range; a tenth digit then fails the dash test below.
    while (i < fileName.size() && i < 9 && fileName[i] >= '0' && fileName[i] <= '9')
        value = value * 10 + static_cast<unsigned>(fileName[i++] - '0');
    // Zero stands for a name that is not a capture's, such as one with three digits, and does not
    // raise the highest number.
    if (i < 4 || i >= fileName.size() || fileName[i] != '-')
        return 0;
    return static_cast<unsigned>(value);
}

}  // namespace velmar
