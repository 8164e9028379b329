/*
 * Tells a file's container from its first bytes and checks the counts its header claims before a
 * decoding library sees them. ReadAvHeader picks the container and hands TTA, APE and CAF files to
 * their own checks, while Ogg and Matroska pass on their magic alone. A failed check returns an
 * empty AvHeaderFacts, whose container is None. FlacSetupTotalSamples and OpusPacketSamples stand
 * apart and work on codec data already in memory. Nothing is kept between calls.
 */
#include "plugins/libav/AvContainers.h"

#include <array>
#include <cstring>

namespace velmar {

namespace {

// The longest TTA or APE seek table entry is 4 bytes, so a file of N bytes
// holds at most N / 4 frames; a header claiming more lies.
constexpr std::uint64_t kSeekEntryBytes = 4;
constexpr std::uint32_t kMaxChannels = 8;

std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint64_t Be64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Compares without a length check, so p must hold at least as many bytes as the magic.
bool Starts(const std::uint8_t* p, const char* magic)
{
    return std::memcmp(p, magic, std::strlen(magic)) == 0;
}

// The size of an ID3v2 tag at `at`, header and footer included; 0 when none.
std::uint64_t Id3v2Size(ByteSource& bytes, std::uint64_t at)
{
    std::uint8_t h[10] = {};
    if (bytes.ReadAt(at, h) != sizeof h || !Starts(h, "ID3"))
        return 0;
    // Each size byte carries seven bits, so a set top bit means this is no tag.
    for (int i = 6; i < 10; ++i) {
        if ((h[i] & 0x80) != 0)
            return 0;
    }
    // Size bytes 0, 0, 2, 1 give a body of 2 * 128 + 1 = 257 bytes, so the tag takes 267, or 277
    // with a footer.
    const std::uint64_t body = (std::uint64_t{h[6]} << 21) | (std::uint64_t{h[7]} << 14) |
                               (std::uint64_t{h[8]} << 7) | h[9];
    return 10 + body + ((h[5] & 0x10) != 0 ? 10 : 0);
}

AvHeaderFacts ReadTta(ByteSource& bytes, std::uint64_t at)
{
    std::uint8_t h[22] = {};
    if (bytes.ReadAt(at, h) != sizeof h)
        return {};
    const std::uint32_t channels = Le16(h + 6);
    const std::uint32_t rate = Le32(h + 10);
    const std::uint64_t samples = Le32(h + 14);
    if (channels == 0 || channels > kMaxChannels || rate == 0 || samples == 0)
        return {};
    // A frame lasts 256/245 of a second.
    const std::uint64_t frameSamples = std::uint64_t{rate} * 256 / 245;
    if (frameSamples == 0)
        return {};
    // Rounds up, as the last frame may be short: at 44100 Hz a frame is 46080 samples, so 100000
    // samples need 3 frames and at least 12 bytes of file.
    const std::uint64_t frames = (samples + frameSamples - 1) / frameSamples;
    if (frames > (bytes.Size() - at) / kSeekEntryBytes)
        return {};
    return {AvContainer::Tta, samples};
}

AvHeaderFacts ReadApe(ByteSource& bytes)
{
    std::uint8_t h[76] = {};
    const std::size_t got = bytes.ReadAt(0, h);
    // The older layout read below ends at byte 32; a shorter file cannot hold it.
    if (got < 32)
        return {};
    const std::uint32_t version = Le16(h + 4);
    std::uint32_t channels = 0, rate = 0, perFrame = 0, finalBlocks = 0, frames = 0;
    // From this version on, a descriptor comes first and its length says where the header proper
    // starts; before it, the fields sit at fixed offsets.
    if (version >= 3980) {
        const std::uint32_t descriptor = Le32(h + 8);
        const std::uint64_t seekTable = Le32(h + 16);
        std::uint8_t k[24] = {};
        if (descriptor < 52 || bytes.ReadAt(descriptor, k) != sizeof k || seekTable > bytes.Size())
            return {};
        perFrame = Le32(k + 4);
        finalBlocks = Le32(k + 8);
        frames = Le32(k + 12);
        channels = Le16(k + 18);
        rate = Le32(k + 20);
    } else {
        const std::uint32_t compression = Le16(h + 6);
        channels = Le16(h + 10);
        rate = Le32(h + 12);
        frames = Le32(h + 24);
        finalBlocks = Le32(h + 28);
        perFrame = version >= 3950                                               ? 73728 * 4
                   : version >= 3900 || (version >= 3800 && compression == 4000) ? 73728
                                                                                 : 9216;
    }
    if (channels == 0 || channels > kMaxChannels || rate == 0 || frames == 0 || perFrame == 0 ||
        finalBlocks > perFrame || frames > bytes.Size() / kSeekEntryBytes)
        return {};
    // All frames but the last are full: 3 frames of 73728 with 1000 in the last make 148456. The
    // checks above rule out zero frames, so the subtraction cannot wrap, and the product is taken
    // in 64 bits.
    return {AvContainer::Ape, std::uint64_t{frames - 1} * perFrame + finalBlocks};
}

// Walks the chunks of a CAF file: each must fit in what is left, and the
// packet table must not claim more packets than it has bytes.
AvHeaderFacts ReadCaf(ByteSource& bytes)
{
    const std::uint64_t size = bytes.Size();
    std::uint64_t at = 8;
    bool sawData = false;
    while (at + 12 <= size) {
        std::uint8_t c[12] = {};
        if (bytes.ReadAt(at, c) != sizeof c)
            return {};
        const std::uint64_t chunk = Be64(c + 4);
        // Cannot wrap, because the loop runs only while a whole 12-byte chunk header fits.
        const std::uint64_t left = size - at - 12;
        if (Starts(c, "data")) {
            sawData = true;
            // The data chunk may be last with its size unknown (all ones).
            if (chunk == ~std::uint64_t{0})
                break;
        }
        if (chunk > left)
            return {};
        if (Starts(c, "pakt")) {
            std::uint8_t p[24] = {};
            if (chunk < sizeof p || bytes.ReadAt(at + 12, p) != sizeof p)
                return {};
            // A table chunk of 124 bytes has 100 left after its own header, so it may claim 100
            // packets at most.
            if (Be64(p) > chunk - sizeof p)
                return {};
        }
        at += 12 + chunk;
    }
    if (!sawData)
        return {};
    // The table's frame count covers whole packets; the last may decode to fewer.
    return {AvContainer::Caf, 0};
}

}  // namespace

const char* AvDemuxerName(AvContainer container)
{
    switch (container) {
        case AvContainer::Tta:
            return "tta";
        case AvContainer::Caf:
            return "caf";
        case AvContainer::Matroska:
            return "matroska";
        case AvContainer::Ogg:
            return "ogg";
        case AvContainer::Ape:
            return "ape";
        default:
            return nullptr;
    }
}

AvHeaderFacts ReadAvHeader(ByteSource& bytes)
{
    std::uint8_t h[8] = {};
    if (bytes.ReadAt(0, h) != sizeof h)
        return {};
    if (Starts(h, "OggS"))
        return {AvContainer::Ogg, 0};
    if (h[0] == 0x1A && h[1] == 0x45 && h[2] == 0xDF && h[3] == 0xA3)
        return {AvContainer::Matroska, 0};
    if (Starts(h, "MAC "))
        return ReadApe(bytes);
    if (Starts(h, "caff"))
        return ReadCaf(bytes);
    // The size is 0 without a tag, so a plain TTA file is looked for at byte 0 by the same path.
    const std::uint64_t tag = Id3v2Size(bytes, 0);
    std::uint8_t t[4] = {};
    if (tag < bytes.Size() && bytes.ReadAt(tag, t) == sizeof t && Starts(t, "TTA1"))
        return ReadTta(bytes, tag);
    return {};
}

std::uint64_t FlacSetupTotalSamples(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr)
        return 0;
    constexpr std::size_t kStreamInfo = 34;
    // The mask drops the last-block flag from the block type; type 0 is STREAMINFO. Bare set-up
    // data skips this step and is read from its first byte.
    if (size >= 8 + kStreamInfo && Starts(data, "fLaC") && (data[4] & 0x7F) == 0) {
        data += 8;
        size -= 8;
    }
    if (size < kStreamInfo)
        return 0;
    // The total has 36 bits, the top four in the low half of byte 13. Bytes 14 to 17 of 00 0A C4
    // 40 under a zero nibble give 705600, which is 16 seconds at 44100 Hz.
    return (std::uint64_t{data[13] & 0x0Fu} << 32) | (std::uint64_t{data[14]} << 24) |
           (std::uint64_t{data[15]} << 16) | (std::uint64_t{data[16]} << 8) | data[17];
}

std::uint64_t OpusPacketSamples(const std::uint8_t* packet, int size)
{
    if (packet == nullptr || size < 1)
        return 0;
    // The top five bits choose mode and frame length, the low two how many frames follow. A first
    // byte of 0x0B is configuration 1, 960 samples a frame, with the count in the second byte; a
    // count of 3 there makes 2880.
    const unsigned config = packet[0] >> 3;
    // Frame lengths in samples at 48 kHz: SILK 10-60 ms, hybrid 10-20 ms, CELT 2.5-20 ms.
    static constexpr std::uint64_t kSilk[] = {480, 960, 1920, 2880};
    static constexpr std::uint64_t kHybrid[] = {480, 960};
    static constexpr std::uint64_t kCelt[] = {120, 240, 480, 960};
    const std::uint64_t frame = config < 12   ? kSilk[config % 4]
                                : config < 16 ? kHybrid[config % 2]
                                              : kCelt[config % 4];
    std::uint64_t frames = 1;
    switch (packet[0] & 3) {
        case 0:
            frames = 1;
            break;
        case 1:
        case 2:
            frames = 2;
            break;
        default:
            if (size < 2)
                return 0;
            frames = packet[1] & 0x3F;
            break;
    }
    return frames * frame;
}

}  // namespace velmar
