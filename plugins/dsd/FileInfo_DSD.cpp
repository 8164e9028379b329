/*
 * Reads DSD data from a file or memory image, parses ID3v2 text frames and delivers sample words
 * in a newly allocated block per range. An open resets everything but the output mode, then Parse
 * runs the derived ParseHeader and turns the collected tags into metadata. The byte access methods
 * share position_ and are bounded by the source length taken at the open. ReadRange serves the
 * range last set and keeps ownership of the block it returns.
 */
#include "plugins/dsd/FileInfo_DSD.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/TextConvert.h"
#include "plugins/dsd/ByteOrder.h"

namespace velmar {

namespace {

// These keys, the encoding keys and the frame ids run in parallel: one index selects the same text
// in all three and in tags_.
constexpr std::array<const char*, 4> kTagKeys = {"Title", "Artist", "Album", "Track"};
constexpr std::array<const char*, 4> kEncodingKeys = {"encTitle", "encArtist", "encAlbum",
                                                      "encTrack"};
// Indexed by the encoding byte that starts an ID3 text frame, 0 to 3.
constexpr std::array<const char*, 4> kEncodingNames = {"ENC_SYSTEM", "ENC_UTF-16LE_BOM",
                                                       "ENC_UTF-16BE", "ENC_UTF-8"};
constexpr std::array<const char*, 4> kId3FrameIds = {"TIT2", "TPE1", "TALB", "TRCK"};

}  // namespace

std::int32_t CopyPluginText(std::u16string_view text, char16_t* buffer, std::int32_t size)
{
    // The size counts char16_t units and must leave room for the terminator: a text of 10 units
    // needs 11. On failure the buffer is left untouched.
    if (buffer == nullptr || size <= 0 || static_cast<std::size_t>(size) <= text.size())
        return kPluginBadArgument;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return kPluginOk;
}

CFileInfo_DSD::~CFileInfo_DSD()
{
    ClearState();
}

void CFileInfo_DSD::SetOutput(bool native)
{
    outputMode_ = native ? kModeNative : kModeDop;
    // DSD bytes per channel in one word; the delivered word takes 4 bytes in either mode.
    bytesPerWord_ = native ? 4 : 2;
}

void CFileInfo_DSD::SetChannels(std::uint16_t channels)
{
    channels_ = channels;
    // A shift by 32 would be undefined, so 32 or more channels get the full mask.
    channelMask_ = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1u;
}

void CFileInfo_DSD::ClearState()
{
    ReleaseData();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    accessMode_ = kAccessNone;
    memBase_ = nullptr;
    position_ = 0;
    sourceSize_ = 0;
    fileSize_ = 0;
    dataFound_ = false;
    dataOffset_ = 0;
    dataSize_ = 0;
    samplingRate_ = 0;
    SetChannels(0);
    rangeFirst_ = 0;
    // Leaves an empty range, so a read before SetRange delivers nothing.
    rangeLast_ = -1;
    rangeCount_ = 0;
    for (DsdTagText& tag : tags_)
        tag.Clear();
    metadata_.clear();
}

void CFileInfo_DSD::Close()
{
    ClearState();
}

std::int32_t CFileInfo_DSD::Parse()
{
    try {
        ParseHeader();
        FillMetadata();
    } catch (const std::bad_alloc&) {
        // Keeps the file open but empty, as for a header that does not match.
        dataFound_ = false;
        // With no data size TotalWords() is 0, and ReadRange then succeeds without bytes.
        dataSize_ = 0;
    }
    return kPluginOk;
}

std::int32_t CFileInfo_DSD::OpenFile(const char16_t* path)
{
    ClearState();
    const std::string name = Utf16ToUtf8(path);
    // Non-blocking so that a FIFO cannot stall the open; only regular files are read.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return kPluginCannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kPluginCannotOpen;
    }
    // Taken over only once the file is known to be regular; until then the failure path closes it.
    fd_ = fd;
    sourceSize_ = static_cast<std::uint64_t>(st.st_size);
    accessMode_ = kAccessFile;
    return Parse();
}

std::int32_t CFileInfo_DSD::OpenMemory(const void* image, std::int64_t size)
{
    ClearState();
    // Only the pointer is kept, so the image must stay valid while the reader is open.
    memBase_ = static_cast<const std::uint8_t*>(image);
    sourceSize_ = static_cast<std::uint64_t>(size);
    accessMode_ = kAccessMemory;
    return Parse();
}

bool CFileInfo_DSD::ReadBytes(std::span<std::uint8_t> into)
{
    if (into.empty())
        return true;
    if (accessMode_ == kAccessNone || position_ > sourceSize_ ||
        into.size() > sourceSize_ - position_)
        return false;
    if (accessMode_ == kAccessMemory) {
        std::memcpy(into.data(), memBase_ + position_, into.size());
        position_ += into.size();
        return true;
    }
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done,
                                    static_cast<off_t>(position_ + done));
        // An interrupted call is repeated, and a short read continues from the bytes already
        // received.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    // Moved only after the full read, so a failure leaves the position where it was.
    position_ += done;
    return true;
}

bool CFileInfo_DSD::SeekTo(std::uint64_t offset)
{
    if (accessMode_ == kAccessNone || offset > sourceSize_)
        return false;
    position_ = offset;
    return true;
}

bool CFileInfo_DSD::Skip(std::uint64_t bytes)
{
    if (bytes > sourceSize_ - position_)
        return false;
    position_ += bytes;
    return true;
}

std::uint64_t CFileInfo_DSD::TotalWords() const
{
    if (channels_ == 0 || bytesPerWord_ == 0)
        return 0;
    return dataSize_ / channels_ / bytesPerWord_;
}

void CFileInfo_DSD::SetRange(std::int32_t first, std::int32_t last)
{
    rangeFirst_ = first;
    rangeLast_ = last;
    // Computed in 64 bits, since 0 to INT32_MAX is one more word than 32 signed bits can hold.
    rangeCount_ = std::int64_t{last} - first + 1;
}

std::int32_t CFileInfo_DSD::ReadRange(std::uint8_t** buffer, std::int32_t* bytes)
{
    *buffer = nullptr;
    *bytes = 0;
    if (!IsOpen())
        return kPluginFailed;
    const std::uint64_t total = TotalWords();
    const auto first = static_cast<std::uint64_t>(rangeFirst_);
    // A range past the end of the data delivers what there is, possibly nothing.
    if (rangeCount_ <= 0 || first >= total)
        return kPluginOk;
    // Cuts the range at the last word present: with 5000 words, 4096 to 8191 delivers 904.
    const std::uint64_t last = std::min(static_cast<std::uint64_t>(rangeLast_), total - 1);
    const std::uint64_t count = last - first + 1;
    const std::uint64_t outBytes = count * channels_ * 4;
    if (outBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return kPluginFailed;

    // The new block is filled before it replaces data_, so a failed read leaves the previous block
    // in place.
    std::unique_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[outBytes]);
    if (!out)
        return kPluginNoMemory;
    bool ok = false;
    try {
        ok = ReadWords(first, count, out.get());
    } catch (const std::bad_alloc&) {
        return kPluginNoMemory;
    }
    if (!ok)
        return kPluginFailed;
    // Frees the previous block; pointers to it end here.
    data_ = std::move(out);
    dataBytes_ = static_cast<std::size_t>(outBytes);
    *buffer = data_.get();
    *bytes = static_cast<std::int32_t>(outBytes);
    return kPluginOk;
}

void CFileInfo_DSD::ReleaseData()
{
    data_.reset();
    dataBytes_ = 0;
}

// Walks the frames of a version 2.3 or 2.4 tag, storing the four known texts and skipping the
// others. Tags of other versions are ignored.
void CFileInfo_DSD::ReadId3Tag(std::uint64_t offset, std::uint64_t limit, DsdTagSet& tags)
{
    limit = std::min(limit, sourceSize_);
    std::array<std::uint8_t, 10> header{};
    if (!SeekTo(offset) || !ReadBytes(header))
        return;
    if (std::memcmp(header.data(), "ID3", 3) != 0)
        return;
    const std::uint8_t version = header[3];
    if (version != 3 && version != 4)
        return;
    // Each byte of this size carries 7 bits, so 00 00 02 01 is 257. It excludes the 10-byte header
    // just read.
    std::uint64_t walk = dsd::SynchsafeSize(std::span(header).subspan<6, 4>());

    if (header[5] & 0x40) {
        std::array<std::uint8_t, 4> sizeBytes{};
        if (!ReadBytes(sizeBytes))
            return;
        std::uint64_t consumed = 0;
        std::uint64_t padding = 0;
        if (version == 3) {
            // The size excludes its own four bytes: 6, or 10 with a CRC.
            const std::uint32_t extSize = dsd::Be32(sizeBytes);
            if (extSize != 6 && extSize != 10)
                return;
            std::array<std::uint8_t, 10> ext{};
            if (!ReadBytes(std::span(ext).first(extSize)))
                return;
            padding = dsd::Be32(std::span(ext).subspan<2, 4>());
            // Adds the size field itself, so an extended header of 6 counts as 10 bytes.
            consumed = extSize + 4;
        } else {
            // The size counts the whole extended header, its own four bytes included.
            const std::uint32_t extSize = dsd::SynchsafeSize(sizeBytes);
            // Four of these bytes were already read as the size field.
            if (extSize < 6 || !Skip(extSize - 4))
                return;
            consumed = extSize;
        }
        // Refuses sizes that would make the subtraction below wrap.
        if (consumed + padding > walk)
            return;
        walk -= consumed + padding;
    }

    const std::uint64_t end = std::min(limit, Position() + walk);
    std::uint32_t found = 0;
    // Compressed, encrypted or grouped frames are passed over, because their text does not simply
    // follow the frame header. The flag bits differ between the two versions.
    const std::uint8_t skipFlags = version == 3 ? 0xE0 : 0x4C;
    while (Position() <= end && end - Position() >= 10) {
        std::array<std::uint8_t, 10> frame{};
        if (!ReadBytes(frame))
            break;
        const auto sizeField = std::span(frame).subspan<4, 4>();
        // The same bytes mean different sizes: 00 00 01 00 is 256 in version 2.3 but 128 in 2.4.
        const std::uint64_t size =
            version == 3 ? dsd::Be32(sizeField) : dsd::SynchsafeSize(sizeField);
        if (size > end - Position())
            break;
        std::size_t index = kId3FrameIds.size();
        // A usable frame has at least its encoding byte, which also keeps size - 1 below from
        // wrapping.
        if ((frame[9] & skipFlags) == 0 && size >= 1) {
            for (std::size_t i = 0; i < kId3FrameIds.size(); ++i) {
                if (std::memcmp(frame.data(), kId3FrameIds[i], 4) == 0)
                    index = i;
            }
        }
        if (index == kId3FrameIds.size()) {
            if (!Skip(size))
                break;
            continue;
        }
        std::uint8_t encoding = 0;
        std::vector<std::uint8_t> text;
        try {
            text.resize(static_cast<std::size_t>(size - 1));
        } catch (const std::bad_alloc&) {
            // A text too large for memory costs only its own frame; the walk goes on behind it.
            if (!Skip(size))
                break;
            continue;
        }
        // Read into locals first, so a failed read does not leave a half-changed tag.
        if (!ReadBytes(std::span(&encoding, 1)) || !ReadBytes(text))
            break;
        tags[index].present = true;
        tags[index].encoding = encoding;
        tags[index].bytes = std::move(text);
        // One bit per text; the walk stops at 0xF, when all four are found. Until then a repeated
        // frame replaces the earlier one.
        found |= 1u << index;
        if (found == 0xFu)
            break;
    }
    SeekTo(dataOffset_);
}

void CFileInfo_DSD::FillMetadata()
{
    metadata_.clear();
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const DsdTagText& tag = tags_[i];
        if (!tag.present)
            continue;
        // The bytes are stored unconverted, and the matching encoding key tells how to read them.
        // An encoding byte above 3 gets no such key.
        metadata_[kTagKeys[i]] = std::string(tag.bytes.begin(), tag.bytes.end());
        if (tag.encoding < kEncodingNames.size())
            metadata_[kEncodingKeys[i]] = kEncodingNames[tag.encoding];
    }
}

}  // namespace velmar
