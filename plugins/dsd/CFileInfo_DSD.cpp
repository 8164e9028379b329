/*
 * Opens a DSD file or memory image, holds the header state that a derived class parses, and hands
 * out ranges of the sound data as 4-byte sample words. Both opens clear the old state, set up the
 * source, then run ParseHeader and FillMetadata through Parse. ReadBytes, SeekTo and Skip share
 * position_ and are bounded by sourceSize_, the length taken at the open. A range must be set
 * before ReadRange, which fills data_ through the derived ReadWords. The output mode survives a
 * close or a new open.
 */
#include "plugins/dsd/CFileInfo_DSD.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/TextConvert.h"
#include "plugins/common/Id3TextFrames.h"

namespace velmar {

class CFileInfo_DSD::TagInput final : public Id3Input {
public:
    explicit TagInput(CFileInfo_DSD& reader) : reader_(reader) {}
    bool Read(std::span<std::uint8_t> into) override
    {
        if (!reader_.ReadBytes(into))
            return false;
        // Counted only after a successful read, so Consumed() matches how far this input has moved
        // the reader's position.
        consumed_ += into.size();
        return true;
    }
    bool Skip(std::uint64_t bytes) override
    {
        if (!reader_.Skip(bytes))
            return false;
        consumed_ += bytes;
        return true;
    }
    std::uint64_t Consumed() const override { return consumed_; }

private:
    CFileInfo_DSD& reader_;
    std::uint64_t consumed_ = 0;
};

CFileInfo_DSD::~CFileInfo_DSD()
{
    ClearState();
}

void CFileInfo_DSD::SetOutput(bool native)
{
    // A word carries 2 DSD bytes per channel over PCM and 4 in native mode, so a switch changes
    // TotalSamples() and the meaning of a range already set.
    outputMode_ = native ? kModeNative : kModeDop;
    bytesPerWord_ = native ? 4 : 2;
}

void CFileInfo_DSD::SetChannels(std::uint16_t channels)
{
    channels_ = channels;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. Two channels give 3,
    // none gives 0.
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
    claimedDataSize_ = 0;
    endedAt_ = kPluginNoFrame;
    samplingRate_ = 0;
    SetChannels(0);
    rangeFirst_ = 0;
    // First 0 with last -1 is the empty range: ReadRange before any SetRange returns success with
    // no bytes.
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

// Succeeds even when the header does not match; the caller tells from DataFound() or a data size
// of 0. The metadata comes second because it is built from the tags that ParseHeader collects.
std::int32_t CFileInfo_DSD::Parse()
{
    try {
        ParseHeader();
        FillMetadata();
    } catch (const std::bad_alloc&) {
        // Keeps the file open but empty, as for a header that does not match.
        dataFound_ = false;
        dataSize_ = 0;
    }
    return kPluginOk;
}

std::int32_t CFileInfo_DSD::OpenFile(const char16_t* path)
{
    ClearState();
    const std::string name = Utf16ToPath(path);
    // Non-blocking so that a FIFO cannot stall the open; only regular files are read.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return kPluginCannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kPluginCannotOpen;
    }
    // Stored only after the checks, so a failed open leaves the reader closed.
    fd_ = fd;
    sourceSize_ = static_cast<std::uint64_t>(st.st_size);
    accessMode_ = kAccessFile;
    return Parse();
}

std::int32_t CFileInfo_DSD::OpenMemory(const void* image, std::int64_t size)
{
    ClearState();
    // The image is not copied and must outlive its use here, until Close or the next open.
    memBase_ = static_cast<const std::uint8_t*>(image);
    sourceSize_ = static_cast<std::uint64_t>(size);
    accessMode_ = kAccessMemory;
    return Parse();
}

// All or nothing for the position: it advances only when the whole span was filled, though a
// failed file read may have written part of it.
bool CFileInfo_DSD::ReadBytes(std::span<std::uint8_t> into)
{
    if (into.empty())
        return true;
    // Comparing with the bytes left, rather than adding to position_, keeps a huge request from
    // wrapping around.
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
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file has become shorter than sourceSize_ says.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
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
    // position_ never passes sourceSize_, so this subtraction cannot wrap.
    if (bytes > sourceSize_ - position_)
        return false;
    position_ += bytes;
    return true;
}

std::uint64_t CFileInfo_DSD::TotalSamples() const
{
    if (channels_ == 0 || bytesPerWord_ == 0)
        return 0;
    // Both divisions round down, which drops an incomplete last word. 16384 bytes of stereo make
    // 4096 words over PCM or 2048 native ones.
    return dataSize_ / channels_ / bytesPerWord_;
}

PluginDamage CFileInfo_DSD::Damage() const
{
    PluginDamage damage;
    const std::uint64_t groupBytes = std::uint64_t{channels_} * bytesPerWord_;
    if (groupBytes == 0)
        return damage;
    // Counts frames by the claim, so a stereo claim of 16384 bytes with 8192 present gives, over
    // PCM, 4096 frames ending at 2048. An end met while reading takes precedence over that one.
    damage.totalFrames = std::max(claimedDataSize_, dataSize_) / groupBytes;
    if (endedAt_ != kPluginNoFrame)
        damage.endedAt = endedAt_;
    else if (damage.totalFrames > TotalSamples())
        damage.endedAt = TotalSamples();
    return damage;
}

std::uint64_t CFileInfo_DSD::DeliveredBytes() const
{
    const std::uint64_t words = TotalSamples();
    const std::uint64_t wordBytes = std::uint64_t{channels_} * 4;
    // Saturates instead of wrapping.
    if (wordBytes != 0 && words > std::numeric_limits<std::uint64_t>::max() / wordBytes)
        return std::numeric_limits<std::uint64_t>::max();
    return words * wordBytes;
}

void CFileInfo_DSD::DescribeFormat(WAVEFORMATEX& format) const
{
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels_;
    // One word holds 16 or 32 one-bit samples per channel: 2822400 Hz becomes 176400 over PCM and
    // 88200 native.
    format.nSamplesPerSec = samplingRate_ / (bytesPerWord_ * 8);
    format.nBlockAlign = static_cast<std::uint16_t>(channels_ * 4);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.wBitsPerSample = Native() ? 32 : 24;
    format.cbSize = 0;
}

void CFileInfo_DSD::SetRange(std::int32_t first, std::int32_t last)
{
    rangeFirst_ = first;
    rangeLast_ = last;
    // Both ends are inclusive, so 0 to 4095 is 4096 words.
    rangeCount_ = std::int64_t{last} - first + 1;
}

std::int32_t CFileInfo_DSD::ReadRange(std::uint8_t** buffer, std::int32_t* bytes)
{
    *buffer = nullptr;
    *bytes = 0;
    if (!IsOpen())
        return kPluginFailed;
    const std::uint64_t total = TotalSamples();
    // A negative start turns into a huge value here and is caught by the comparison with total.
    const auto first = static_cast<std::uint64_t>(rangeFirst_);
    // A range past the end of the data delivers what there is, possibly nothing.
    if (rangeCount_ <= 0 || first >= total)
        return kPluginOk;
    const std::uint64_t last = std::min(static_cast<std::uint64_t>(rangeLast_), total - 1);
    const std::uint64_t count = last - first + 1;
    const std::uint64_t outBytes = count * channels_ * 4;
    // The size is returned as a signed 32-bit number, so larger ranges are refused before anything
    // is allocated.
    if (outBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return kPluginFailed;

    bool ok = false;
    try {
        // The buffer only grows here and is overwritten by each read, so a block handed out
        // earlier is no longer valid.
        if (data_.size() < outBytes)
            data_.resize(static_cast<std::size_t>(outBytes));
        ok = ReadWords(first, count, data_.data());
    } catch (const std::bad_alloc&) {
        return kPluginNoMemory;
    }
    if (!ok) {
        // A file cut while it plays ends there; any other failure is an error.
        struct stat st {};
        if (accessMode_ == kAccessFile && ::fstat(fd_, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_size) < sourceSize_) {
            // Records the start of the failed range, not the exact word of the cut, and keeps the
            // earliest one. The caller gets success with no bytes.
            endedAt_ = std::min(endedAt_, first);
            return kPluginOk;
        }
        return kPluginFailed;
    }
    holding_ = true;
    *buffer = data_.data();
    *bytes = static_cast<std::int32_t>(outBytes);
    return kPluginOk;
}

void CFileInfo_DSD::ReleaseData()
{
    holding_ = false;
    // A whole track read at once (Expand to RAM) is not held on to.
    constexpr std::size_t kKeepBytes = 4u << 20;
    if (data_.capacity() > kKeepBytes)
        std::vector<std::uint8_t>().swap(data_);
}

void CFileInfo_DSD::ReadId3Tag(std::uint64_t offset, std::uint64_t limit, DsdTagSet& tags)
{
    limit = std::min(limit, sourceSize_);
    // The second test keeps limit - offset from wrapping.
    if (SeekTo(offset) && offset <= limit) {
        TagInput in(*this);
        ReadId3TextFrames(in, limit - offset, tags);
    }
    // Needs dataOffset_ to be set already, so a parser must store it before asking for the tag.
    SeekTo(dataOffset_);
}

void CFileInfo_DSD::FillMetadata()
{
    metadata_.clear();
    AddTagMetadata(tags_, metadata_);
}

}  // namespace velmar
