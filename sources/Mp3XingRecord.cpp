/*
 * Decodes the Xing/Info record of a first MP3 frame together with its LAME extension.
 * ParseXingRecord checks the header and sizes once, then reads fields strictly in stored order
 * through a cursor that does no bounds checks. The table-driven CRC at the end only sets
 * lameValid.
 */
#include "sources/Mp3XingRecord.h"

#include <array>
#include <bit>
#include <cstring>

#include "sources/Mp3FrameHeader.h"

namespace velmar {
namespace {

// Entry i is the CRC of the single byte i, worked out bit by bit, lowest bit first. For i = 1 the
// eight steps end at 0xC0C1.
constexpr std::array<std::uint16_t, 256> MakeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) != 0 ? (c >> 1) ^ 0xA001u : c >> 1;
        table[i] = static_cast<std::uint16_t>(c);
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// All fields are present: frames, bytes, table of contents, quality.
constexpr std::uint32_t kAllXingFields = 0x0F;

// Big-endian reader that moves forward with each call. It knows no end, so the caller must prove
// the length first.
class CBeCursor {
public:
    explicit CBeCursor(const std::uint8_t* p) : p_(p) {}
    std::uint8_t U8() { return *p_++; }
    std::uint16_t U16()
    {
        const auto v = static_cast<std::uint16_t>(p_[0] << 8 | p_[1]);
        p_ += 2;
        return v;
    }
    std::uint32_t U24()
    {
        const std::uint32_t v = static_cast<std::uint32_t>(p_[0]) << 16 |
                                static_cast<std::uint32_t>(p_[1]) << 8 | p_[2];
        p_ += 3;
        return v;
    }
    std::uint32_t U32()
    {
        // Two statements fix the order: within one expression the two U16 calls could run in
        // either order and swap the halves.
        const std::uint32_t v = static_cast<std::uint32_t>(U16()) << 16;
        return v | U16();
    }
    void Copy(std::uint8_t* to, std::size_t n)
    {
        std::memcpy(to, p_, n);
        p_ += n;
    }
    void Skip(std::size_t n) { p_ += n; }

private:
    const std::uint8_t* p_;
};

}  // namespace

std::uint16_t Crc16Arc(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
    return crc;
}

bool ParseXingRecord(std::span<const std::uint8_t> frame, Mp3XingRecord* record)
{
    if (record == nullptr || frame.size() < 4)
        return false;
    *record = {};
    const std::uint32_t header = Mp3HeaderAt(frame);
    const MpegVersion version = Mp3Version(header);
    if (!IsValidMp3Header(header) || (version != MpegVersion::k1 && version != MpegVersion::k2))
        return false;
    const std::size_t side = Mp3SideInfoSize(header);
    // For MPEG-1 stereo this is 4 + 32 + 156 = 192 bytes; for MPEG-2 mono 4 + 9 + 156 = 169. Both
    // the length in the header and the bytes supplied must reach it.
    const std::size_t needed = 4 + side + kXingRecordBytes;
    if (Mp3FrameLength(header) < needed || frame.size() < needed)
        return false;
    CBeCursor in(frame.data() + 4 + side);
    const std::uint32_t id = in.U32();
    if (id != 0x58696E67u && id != 0x496E666Fu)  // "Xing", "Info"
        return false;
    record->isInfo = id == 0x496E666Fu;
    record->flags = in.U32();
    // The reads below use fixed positions, which hold only when all four optional fields are
    // stored.
    if ((record->flags & kAllXingFields) != kAllXingFields)
        return false;
    record->frames = in.U32();
    record->bytes = in.U32();
    in.Skip(100);  // table of contents
    record->quality = in.U32();
    in.Copy(record->encoderVersion, sizeof record->encoderVersion);
    const std::uint8_t revisionMethod = in.U8();
    record->revision = revisionMethod >> 4;
    record->vbrMethod = revisionMethod & 15;
    record->lowPass = in.U8();
    record->peak = std::bit_cast<float>(in.U32());
    record->radioGain = in.U16();
    record->audiophileGain = in.U16();
    const std::uint8_t flagsAth = in.U8();
    record->encodingFlags = flagsAth >> 4;
    record->athType = flagsAth & 15;
    record->bitRate = in.U8();
    // Two 12-bit values share three bytes: 0x24045C gives a delay of 0x240 = 576 and a padding of
    // 0x45C = 1116.
    const std::uint32_t delayPadding = in.U24();
    record->encoderDelay = delayPadding >> 12;
    record->padding = delayPadding & 0xFFF;
    record->misc = in.U8();
    record->mp3Gain = in.U8();
    record->presetSurround = in.U16();
    record->musicLength = in.U32();
    record->musicCrc = in.U16();
    record->tagCrc = in.U16();
    // The CRC runs from the frame header up to its own two bytes. A mismatch still returns true,
    // so callers must look at lameValid before relying on the extension.
    record->lameValid = Crc16Arc(frame.first(needed - 2)) == record->tagCrc;
    return true;
}

}  // namespace velmar
