/*
 * Walks an ID3v2.3 or 2.4 tag front to back and copies out the raw bytes of four text frames,
 * leaving their decoding to the caller. The input only moves forward, so positions are checked
 * with Consumed against one computed end. Damage stops the walk, and texts already stored stay in
 * the set.
 */
#include "plugins/common/Id3TextFrames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/common/ByteOrder.h"

namespace velmar {

namespace {

// The position in this list is the index into the tag set and the bit number in found.
constexpr std::array<const char*, 4> kFrameIds = {"TIT2", "TPE1", "TALB", "TRCK"};

}  // namespace

bool Id3SpanInput::Read(std::span<std::uint8_t> into)
{
    // at_ never passes the size, so the subtraction cannot wrap. A refused read leaves the
    // position unchanged.
    if (into.size() > bytes_.size() - at_)
        return false;
    if (!into.empty())
        std::memcpy(into.data(), bytes_.data() + at_, into.size());
    at_ += into.size();
    return true;
}

bool Id3SpanInput::Skip(std::uint64_t bytes)
{
    if (bytes > bytes_.size() - at_)
        return false;
    at_ += bytes;
    return true;
}

void ReadId3TextFrames(Id3Input& in, std::uint64_t available, PluginTagSet& tags)
{
    std::array<std::uint8_t, 10> header{};
    if (!in.Read(header) || std::memcmp(header.data(), "ID3", 3) != 0)
        return;
    const std::uint8_t version = header[3];
    if (version != 3 && version != 4)
        return;
    // Seven bits count in each byte, and the 10-byte header is left out: 00 00 02 01 means 2 x 128
    // + 1 = 257.
    std::uint64_t walk = byteorder::SynchsafeSize(std::span(header).subspan<6, 4>());

    if (header[5] & 0x40) {
        std::array<std::uint8_t, 4> sizeBytes{};
        if (!in.Read(sizeBytes))
            return;
        std::uint64_t consumed = 0;
        std::uint64_t padding = 0;
        if (version == 3) {
            // The size excludes its own four bytes: 6, or 10 with a CRC.
            const std::uint32_t extSize = byteorder::Be32(sizeBytes);
            if (extSize != 6 && extSize != 10)
                return;
            std::array<std::uint8_t, 10> ext{};
            if (!in.Read(std::span(ext).first(extSize)))
                return;
            // The padding size follows two flag bytes; taking it off walk ends the frame loop
            // before the padding.
            padding = byteorder::Be32(std::span(ext).subspan<2, 4>());
            consumed = extSize + 4;
        } else {
            // The size counts the whole extended header, its own four bytes included.
            const std::uint32_t extSize = byteorder::SynchsafeSize(sizeBytes);
            // Four of the counted bytes are already read, so only the rest is skipped.
            if (extSize < 6 || !in.Skip(extSize - 4))
                return;
            consumed = extSize;
        }
        if (consumed + padding > walk)
            return;
        walk -= consumed + padding;
    }

    // Consumed includes the header: without an extended header, a walk of 257 ends at 267.
    const std::uint64_t end = std::min(available, in.Consumed() + walk);
    std::uint32_t found = 0;
    // The compression, encryption and grouping bits, which sit elsewhere in 2.4 than in 2.3. Such
    // frames do not start directly with plain text data.
    const std::uint8_t skipFlags = version == 3 ? 0xE0 : 0x4C;
    // The first test keeps the unsigned subtraction from wrapping.
    while (in.Consumed() <= end && end - in.Consumed() >= 10) {
        std::array<std::uint8_t, 10> frame{};
        if (!in.Read(frame))
            break;
        const auto sizeField = std::span(frame).subspan<4, 4>();
        // The same bytes 00 00 01 00 mean 256 in version 3 and 128 in version 4.
        const std::uint64_t size =
            version == 3 ? byteorder::Be32(sizeField) : byteorder::SynchsafeSize(sizeField);
        if (size > end - in.Consumed())
            break;
        std::size_t index = kFrameIds.size();
        // The size must cover the encoding byte, which is subtracted below.
        if ((frame[9] & skipFlags) == 0 && size >= 1) {
            for (std::size_t i = 0; i < kFrameIds.size(); ++i) {
                if (std::memcmp(frame.data(), kFrameIds[i], 4) == 0)
                    index = i;
            }
        }
        if (index == kFrameIds.size()) {
            if (!in.Skip(size))
                break;
            continue;
        }
        std::uint8_t encoding = 0;
        std::vector<std::uint8_t> text;
        try {
            text.resize(static_cast<std::size_t>(size - 1));
        } catch (const std::bad_alloc&) {
            // Only this text is lost; the walk goes on with the next frame.
            if (!in.Skip(size))
                break;
            continue;
        }
        if (!in.Read(std::span(&encoding, 1)) || !in.Read(text))
            break;
        // Reached only after both reads succeed, so a cut frame leaves an earlier text intact.
        tags[index].present = true;
        tags[index].encoding = encoding;
        tags[index].bytes = std::move(text);
        found |= 1u << index;
        if (found == 0xFu)
            break;
    }
}

}  // namespace velmar
