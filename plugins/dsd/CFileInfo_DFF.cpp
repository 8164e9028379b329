/*
 * Reads a DSDIFF file: a walk over its chunks notes rate, channels, tag texts and where the sound
 * data lies, and ReadWords later converts ranges of that data. ParseHeader reads each chunk header
 * and passes it to TreatChunk, which either steps into a container or handles the chunk and seeks
 * past it. The methods share one source position, so each step of the walk must leave it at the
 * next header. ReadWords depends on the data offset and channel count that the walk leaves behind.
 */
#include "plugins/dsd/CFileInfo_DFF.h"

#include <algorithm>
#include <vector>

#include "plugins/common/ByteOrder.h"
#include "plugins/dsd/DsdWordPack.h"

namespace velmar {

namespace {

// Packs the characters in file order, so the result compares directly with a Be32 read: "DSD "
// gives 0x44534420. The trailing space counts; the fifth array element is the terminator.
constexpr std::uint32_t Id(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t kFRM8 = Id("FRM8");
constexpr std::uint32_t kPROP = Id("PROP");
constexpr std::uint32_t kDST = Id("DST ");
constexpr std::uint32_t kDIIN = Id("DIIN");
constexpr std::uint32_t kFS = Id("FS  ");
constexpr std::uint32_t kCHNL = Id("CHNL");
constexpr std::uint32_t kDSD = Id("DSD ");
constexpr std::uint32_t kCOMT = Id("COMT");
constexpr std::uint32_t kDIAR = Id("DIAR");
constexpr std::uint32_t kDITI = Id("DITI");
constexpr std::uint32_t kID3 = Id("ID3 ");

// Bytes read and converted per call while filling a range.
constexpr std::size_t kReadBytes = 256 * 1024;

}  // namespace

std::int32_t CFileInfo_DFF::BlockSamples() const
{
    return 1;
}

void CFileInfo_DFF::ParseHeader()
{
    // ID3 texts are gathered apart from the file's own text chunks and merged after the walk.
    for (DsdTagText& tag : id3Tags_)
        tag.Clear();
    bool haveChannels = false;
    std::uint32_t declaredChannels = 0;
    SeekTo(0);
    for (;;) {
        std::array<std::uint8_t, 12> header{};
        if (!ReadBytes(header))
            break;
        const std::uint32_t id = byteorder::Be32(std::span(header).first<4>());
        const std::uint64_t size = byteorder::Be64(std::span(header).last<8>());
        const std::uint64_t bodyStart = Position();
        // The two bytes consumed here do not disturb the walk, as TreatChunk seeks on from
        // bodyStart and not from the current position. The count is judged only after the walk.
        if (id == kCHNL) {
            std::array<std::uint8_t, 2> count{};
            if (size < 2 || !ReadBytes(count))
                break;
            declaredChannels = byteorder::Be16(count);
            haveChannels = true;
        }
        if (!TreatChunk(id, size, bodyStart))
            break;
    }
    // A channel count beyond what the readers take leaves the file empty.
    if (haveChannels && (declaredChannels == 0 || declaredChannels > kMaxChannels)) {
        SetChannels(0);
        dataSize_ = 0;
        dataFound_ = false;
    } else if (haveChannels) {
        SetChannels(static_cast<std::uint16_t>(declaredChannels));
    }
    // A rate no device takes would only drive the size of every read.
    if (!PlayableDsdRate(samplingRate_))
        dataSize_ = 0;

    // ID3 texts replace those from DIAR, DITI and COMT, whichever came first in the file.
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        if (id3Tags_[i].present)
            tags_[i] = id3Tags_[i];
    }
}

bool CFileInfo_DFF::TreatChunk(std::uint32_t id, std::uint64_t size, std::uint64_t bodyStart)
{
    switch (id) {
        case kFRM8:
            // The 12 added bytes are the chunk's own header, so a size of 1000 gives 1012; a size
            // too large for the sum is pinned to the maximum.
            fileSize_ = size <= UINT64_MAX - 12 ? size + 12 : UINT64_MAX;
            return Skip(4);  // form type; the walk goes on inside
        case kPROP:
            return Skip(4);  // property type
        case kDST:
        case kDIIN:
            // The position stays at the body's start, so the next header read is that of the first
            // sub-chunk.
            return true;  // containers of sub-chunks
        default:
            break;
    }

    // Every other chunk ends at its size rounded up to even, bounded by the file.
    if (size > SourceSize() - bodyStart) {
        // Only the sound data may run short (a truncated file plays what it holds).
        if (id != kDSD)
            return false;
    }
    // Taking the minimum with the bytes left keeps a huge size from overflowing the sum. Sound
    // data that claims 1000 bytes with 600 left ends after 600, while claimedDataSize_ keeps the
    // 1000.
    const std::uint64_t bodyEnd = bodyStart + std::min(size, SourceSize() - bodyStart);
    switch (id) {
        case kFS: {
            std::array<std::uint8_t, 4> rate{};
            // A chunk too short for a rate is stepped over and leaves samplingRate_ as it was.
            if (size >= 4 && ReadBytes(rate))
                samplingRate_ = byteorder::Be32(rate);
            break;
        }
        case kDSD:
            // The first sound chunk counts; later ones are stepped over.
            if (!dataFound_) {
                dataFound_ = true;
                dataOffset_ = bodyStart;
                dataSize_ = bodyEnd - bodyStart;
                claimedDataSize_ = size;
            }
            break;
        case kCOMT:
            // The results of this and the other text readers are ignored: the seek below starts
            // from bodyEnd, so a broken text costs that text and not the rest of the walk.
            ReadComments(bodyEnd);
            break;
        case kDIAR:
            ReadCountedText(bodyEnd, tags_[kTagArtist]);
            break;
        case kDITI:
            ReadCountedText(bodyEnd, tags_[kTagTitle]);
            break;
        case kID3:
            ReadId3Tag(bodyStart, bodyEnd, id3Tags_);
            break;
        default:
            break;
    }
    if (bodyEnd - bodyStart < size)
        return false;  // nothing follows a chunk that runs past the end
    // An odd size has a pad byte: a body of 5 bytes at 100 ends at 105 and the next header is at
    // 106. If the file ends without that byte, the seek stops at its end.
    const std::uint64_t next = bodyEnd + (size & 1);
    return SeekTo(std::min(next, SourceSize()));
}

bool CFileInfo_DFF::ReadCountedText(std::uint64_t end, DsdTagText& into)
{
    std::array<std::uint8_t, 4> countBytes{};
    if (end - Position() < 4 || !ReadBytes(countBytes))
        return false;
    // Up to the declared length, but never past the chunk.
    const std::uint64_t count =
        std::min<std::uint64_t>(byteorder::Be32(countBytes), end - Position());
    // The bound also limits the allocation: in a chunk of 20 bytes the text gets at most 16,
    // whatever length it declares.
    std::vector<std::uint8_t> text(static_cast<std::size_t>(count));
    if (!ReadBytes(text))
        return false;
    // Set only after the whole text was read, so a failure leaves the earlier text in place.
    into.present = true;
    into.encoding = kEncSystem;
    into.bytes = std::move(text);
    return true;
}

bool CFileInfo_DFF::ReadComments(std::uint64_t end)
{
    std::array<std::uint8_t, 2> countBytes{};
    if (end - Position() < 2 || !ReadBytes(countBytes))
        return false;
    const std::uint16_t comments = byteorder::Be16(countBytes);
    for (std::uint16_t i = 0; i < comments; ++i) {
        // Time stamp (6), type (2), reference (2), byte count (4).
        std::array<std::uint8_t, 14> head{};
        if (end - Position() < head.size() || !ReadBytes(head))
            return false;
        const std::uint16_t type = byteorder::Be16(std::span(head).subspan<6, 2>());
        const std::uint64_t count = std::min<std::uint64_t>(
            byteorder::Be32(std::span(head).subspan<10, 4>()), end - Position());
        // Comments of type 0 supply the album text, and the last of several stays. Other types are
        // skipped by their length.
        if (type == 0) {
            std::vector<std::uint8_t> text(static_cast<std::size_t>(count));
            if (!ReadBytes(text))
                return false;
            tags_[kTagAlbum].present = true;
            tags_[kTagAlbum].encoding = kEncSystem;
            tags_[kTagAlbum].bytes = std::move(text);
        } else if (!Skip(count)) {
            return false;
        }
        // A text of odd length is followed by a pad byte, unless the chunk ends right there.
        if ((count & 1) && Position() < end && !Skip(1))
            return false;
    }
    return true;
}

bool CFileInfo_DFF::ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    // One group holds a word for each channel, and `first` and `count` are in groups: at 2 bytes
    // per word and 2 channels, first = 100 lies 400 bytes into the data. The channel count must
    // not be zero, as groupBytes is a divisor below.
    const std::uint64_t groupBytes = std::uint64_t{BytesPerWord()} * channels_;
    if (!SeekTo(dataOffset_ + first * groupBytes))
        return false;
    // Rounded down to whole groups, so none is split between two reads: groups of 12 bytes give
    // 21845 per read, or 262140 bytes.
    const std::size_t groupsPerRead = std::max<std::size_t>(1, kReadBytes / groupBytes);
    std::vector<std::uint8_t>& in = readScratch_;
    const auto scratchBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(groupsPerRead, count) * groupBytes);
    // The scratch buffer only grows and may be larger than this call needs, hence the exact span
    // taken for each read.
    if (in.size() < scratchBytes)
        in.resize(scratchBytes);
    // Declared outside the loop so that the DoP marker sequence runs on from one read to the next
    // within the range.
    dsd::DopMarker marker;
    const bool native = Native();
    while (count > 0) {
        const std::uint64_t n = std::min<std::uint64_t>(groupsPerRead, count);
        const auto chunk = std::span(in).first(static_cast<std::size_t>(n * groupBytes));
        if (!ReadBytes(chunk))
            return false;
        out += native ? dsd::PackInterleavedNative(chunk, channels_, out)
                      : dsd::PackInterleavedDop(chunk, channels_, marker, out);
        count -= n;
    }
    return true;
}

}  // namespace velmar
