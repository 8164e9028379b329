/*
 * Builds the headers of the two capture formats, interleaves channel buffers into file order, and
 * makes and parses the numbered file names. Headers are appended field by field through a
 * ByteWriter, little-endian for WAV and big-endian for DSDIFF. The DSDIFF chunk sizes come from
 * separate constexpr helpers, not from the bytes written, so a field added in DsdiffHeader must be
 * added to its helper too. Nothing here keeps state between calls.
 */
#include "output/drivers/capture/CaptureFormat.h"

#include <cstring>

namespace velmar {
namespace {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    // The array parameter takes four characters plus the terminator, so a literal of another
    // length does not compile.
    void Tag(const char (&id)[5]) { Text(id); }
    void Le16(std::uint16_t v) { Le(v, 2); }
    void Le32(std::uint32_t v) { Le(v, 4); }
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
    // One count byte plus 14 characters (sizeof less the terminator) makes 15, padded to 16; with
    // the 4-byte type the chunk holds 20 bytes.
    const std::size_t text = 1 + sizeof(kCompressionName) - 1;
    return 4 + text + (text % 2);
}
constexpr std::size_t ChnlDataBytes(unsigned channels)
{
    return 2 + 4 * std::size_t{channels};
}
constexpr std::size_t PropDataBytes(unsigned channels)
{
    // The first 4 is the "SND " type, each 12 a chunk id plus its 64-bit size. Stereo: 4 + 16 +
    // (12 + 10) + (12 + 20) = 74.
    return 4 + (12 + 4) + (12 + ChnlDataBytes(channels)) + (12 + CmprDataBytes());
}

void ChannelId(ByteWriter& w, unsigned channels, unsigned index)
{
    static const char* const kStereo[] = {"SLFT", "SRGT"};
    static const char* const kSurround[] = {"MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  "};
    if (channels == 2) {
        w.Text(kStereo[index]);
    } else if (channels == 6) {
        w.Text(kSurround[index]);
    } else {
        // Other layouts number their channels from 1 with three digits: index 0 gives C001, index
        // 11 gives C012.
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

std::vector<std::uint8_t> WavHeader(unsigned channels, std::uint32_t rate, std::uint64_t dataBytes)
{
    // Clamping keeps 36 + data within 32 bits. For stereo the limit is 4294967256, so the RIFF
    // size reaches at most 4294967292.
    const std::uint64_t limit = WavDataLimit(channels);
    const auto data = static_cast<std::uint32_t>(dataBytes > limit ? limit : dataBytes);
    std::vector<std::uint8_t> out;
    out.reserve(kWavHeaderBytes);
    ByteWriter w(out);
    w.Tag("RIFF");
    // The RIFF size leaves out its own id and size field: 44 - 8 = 36 header bytes, plus the data.
    w.Le32(36 + data);
    w.Tag("WAVE");
    w.Tag("fmt ");
    w.Le32(16);
    w.Le16(1);  // integer PCM
    w.Le16(static_cast<std::uint16_t>(channels));
    w.Le32(rate);
    w.Le32(static_cast<std::uint32_t>(std::uint64_t{rate} * 4 * channels));
    w.Le16(static_cast<std::uint16_t>(4 * channels));
    w.Le16(32);
    w.Tag("data");
    w.Le32(data);
    return out;
}

std::size_t DsdiffHeaderBytes(unsigned channels)
{
    // FRM8 head 12, form type 4, FVER chunk 16, PROP head 12 and its data, then the head of the
    // sound chunk: 130 bytes for stereo.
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
    // The form size leaves out its own 12-byte head but counts the pad byte: stereo with 5 data
    // bytes gives 130 - 12 + 5 + 1 = 124, while the sound chunk's own size stays 5.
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
    // The same parity test as in CmprDataBytes, so the bytes written match the size announced
    // above.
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
    // When out is too small for all units, nothing is written at all.
    if (out.size() < count * units * unitBytes)
        return;
    std::uint8_t* to = out.data();
    // Stereo bytes get a loop without the inner channel loop; the byte order is the same as in the
    // general branches.
    if (unitBytes == 1 && count == 2) {
        const std::uint8_t* left = channels[0];
        const std::uint8_t* right = channels[1];
        for (std::size_t u = 0; u < units; ++u) {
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

std::string CaptureFileName(unsigned number, CaptureKind kind, std::uint32_t rate)
{
    std::string digits = std::to_string(number);
    // Short numbers are padded to four digits and longer ones kept whole: 7 becomes 0007, 12345
    // stays.
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits + (kind == CaptureKind::Pcm ? "-pcm-" : "-dsd-") + std::to_string(rate) +
           (kind == CaptureKind::Pcm ? ".wav" : ".dff");
}

unsigned CaptureFileNumber(const std::string& fileName)
{
    std::size_t i = 0;
    unsigned long value = 0;
    // Nine digits at most keep the value within 32 bits. A tenth digit then stands where the dash
    // is expected, so such a name gives 0, as does "12-pcm" with fewer than four digits.
    while (i < fileName.size() && i < 9 && fileName[i] >= '0' && fileName[i] <= '9')
        value = value * 10 + static_cast<unsigned>(fileName[i++] - '0');
    if (i < 4 || i >= fileName.size() || fileName[i] != '-')
        return 0;
    return static_cast<unsigned>(value);
}

}  // namespace velmar
