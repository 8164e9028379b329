/*
 * Parses the fixed 92-byte DSF header and turns planar blocks into interleaved sample words.
 * ParseHeader checks the header, then sets the format, data size and offset that ReadWords relies
 * on. ReadWords maps word numbers to groups, one block per channel, reads up to 16 groups at a
 * time into the shared scratch buffer and packs them for the current output mode.
 */
#include "plugins/dsd/CFileInfo_DSF.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/common/ByteOrder.h"
#include "plugins/dsd/DsdWordPack.h"

namespace velmar {

namespace {

// Groups of blocks read with one call: fewer reads for wide ranges.
constexpr std::uint64_t kGroupsPerRead = 16;

}  // namespace

std::int32_t CFileInfo_DSF::BlockSamples() const
{
    // 2048 words fill one block over PCM and two in native mode, so an aligned start falls on a
    // block boundary in both.
    return static_cast<std::int32_t>(kBlockBytes / 2);
}

void CFileInfo_DSF::ParseHeader()
{
    std::array<std::uint8_t, kDataOffset> h{};
    if (!SeekTo(0) || !ReadBytes(h))
        return;
    const auto bytes = std::span<const std::uint8_t, kDataOffset>(h);
    if (std::memcmp(&h[0], "DSD ", 4) != 0)
        return;
    fileSize_ = byteorder::Le64(bytes.subspan<12, 8>());
    const std::uint64_t metadataOffset = byteorder::Le64(bytes.subspan<20, 8>());
    if (std::memcmp(&h[28], "fmt ", 4) != 0)
        return;
    const std::uint32_t channels = byteorder::Le32(bytes.subspan<52, 4>());
    const std::uint32_t rate = byteorder::Le32(bytes.subspan<56, 4>());
    const std::uint32_t bitsPerSample = byteorder::Le32(bytes.subspan<60, 4>());
    const std::uint64_t sampleCount = byteorder::Le64(bytes.subspan<64, 8>());
    const std::uint32_t blockSize = byteorder::Le32(bytes.subspan<72, 4>());
    if (std::memcmp(&h[80], "data", 4) != 0)
        return;
    // Anything outside what the block layout below handles is not a file we can play.
    if (channels == 0 || channels > kMaxChannels || !PlayableDsdRate(rate) ||
        blockSize != kBlockBytes || (bitsPerSample != 1 && bitsPerSample != 8))
        return;

    // Format and data fields are set only after every check, so a rejected header leaves the data
    // size at 0.
    SetChannels(static_cast<std::uint16_t>(channels));
    samplingRate_ = rate;
    // 8 bits per sample stores the same one-bit stream with the earliest sample first.
    lsbFirst_ = bitsPerSample == 1;
    // The sample count counts one-bit samples per channel in both bit orders.
    std::uint64_t size = sampleCount / 8;
    // Clamped so that the multiplication by the channel count cannot overflow.
    if (size > UINT64_MAX / channels)
        size = UINT64_MAX / channels;
    size *= channels;
    // A truncated file plays up to its last whole group of blocks.
    const std::uint64_t groupBytes = std::uint64_t{kBlockBytes} * channels;
    // A stereo group is 8192 bytes, so 20000 bytes after the header count as 16384.
    const std::uint64_t present =
        SourceSize() > kDataOffset ? (SourceSize() - kDataOffset) / groupBytes * groupBytes : 0;
    dataSize_ = std::min(size, present);
    claimedDataSize_ = size;
    dataFound_ = true;
    dataOffset_ = kDataOffset;

    if (metadataOffset != 0)
        ReadId3Tag(metadataOffset, SourceSize(), tags_);
}

bool CFileInfo_DSF::ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    const std::uint64_t bpw = BytesPerWord();
    const std::uint64_t wordsPerBlock = kBlockBytes / bpw;
    const std::uint64_t groupBytes = std::uint64_t{kBlockBytes} * channels_;
    // For native word 1500, with 1024 words per block, this gives group 1 and byte 1904 in each of
    // its blocks.
    std::uint64_t group = first / wordsPerBlock;
    std::uint64_t begin = (first % wordsPerBlock) * bpw;
    if (!SeekTo(dataOffset_ + group * groupBytes))
        return false;

    const std::uint64_t endByte = (first + count) * bpw;  // per channel, exclusive
    // The last byte decides, so a range ending exactly on a block boundary does not read the next
    // group. Needs a count of at least 1, which ReadRange ensures.
    const std::uint64_t lastGroup = (endByte - 1) / kBlockBytes;
    std::vector<std::uint8_t>& groups = readScratch_;
    const auto scratchBytes =
        static_cast<std::size_t>(std::min(kGroupsPerRead, lastGroup - group + 1) * groupBytes);
    if (groups.size() < scratchBytes)
        groups.resize(scratchBytes);
    std::array<const std::uint8_t*, kMaxChannels> blocks{};
    // Starts afresh on each call, so the markers keep alternating across consecutive reads only if
    // the earlier one had an even number of words.
    dsd::DopMarker marker;
    const bool native = Native();

    while (group <= lastGroup) {
        const std::uint64_t n = std::min(kGroupsPerRead, lastGroup - group + 1);
        if (!ReadBytes(std::span(groups).first(static_cast<std::size_t>(n * groupBytes))))
            return false;
        for (std::uint64_t g = 0; g < n; ++g, ++group) {
            const std::uint8_t* base = groups.data() + g * groupBytes;
            for (std::size_t c = 0; c < channels_; ++c)
                blocks[c] = base + c * kBlockBytes;
            const std::uint64_t blockStart = group * kBlockBytes;
            const std::uint64_t end = std::min<std::uint64_t>(kBlockBytes, endByte - blockStart);
            const auto channelBlocks = std::span(blocks).first(channels_);
            out += native ? dsd::PackPlanarNative(channelBlocks, begin, end, lsbFirst_, out)
                          : dsd::PackPlanarDop(channelBlocks, begin, end, lsbFirst_, marker, out);
            // Only the first group can start inside a block.
            begin = 0;
        }
    }
    return true;
}

}  // namespace velmar
