/*
 * Offers M4A decoding through the host's plug-in interface, reporting results as status codes.
 * Init has to accept the interface id first, and the other interface calls answer
 * kPluginNotInitialised until then. After an open, the host sets a sample range, reads it and
 * releases the data before it may read again. Reset drops all state of a file and runs at the
 * start of each open whose arguments are valid, so a failed open also loses the file before it.
 */
#include "plugins/m4a/CPlugin_M4A.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace velmar {

namespace {

// One read is at most this much, whatever range is asked for; the host asks
// for about a second at a time and continues where a read ended.
constexpr std::uint64_t kMaxReadBytes = 64ull << 20;

// The size counts characters including the terminator, so "M4A" needs a buffer of at least 4. A
// buffer that is too small is refused and left unwritten.
std::int32_t CopyText(std::u16string_view text, char16_t* buffer, std::int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return kPluginBadArgument;
    if (static_cast<std::size_t>(size) <= text.size())
        return kPluginBadArgument;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return kPluginOk;
}

// Pads with zeros, but a text that fills the buffer exactly gets no terminator: 5 bytes fit a size
// of 5. A longer text leaves the buffer untouched. The size must be positive, which GetTags
// checks.
bool CopyTag(const std::string& text, std::uint8_t* buffer, std::int32_t size)
{
    if (text.size() > static_cast<std::size_t>(size))
        return false;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::memcpy(buffer, text.data(), text.size());
    return true;
}

// The container's tag keys and the names the metadata table gives them.
struct TagName {
    const char* key;
    const char* name;
};
constexpr TagName kTagNames[] = {
    {"title", "Title"},       {"artist", "Artist"},
    {"album", "Album"},       {"track", "Track"},
    {"disc", "Disc"},         {"date", "Date"},
    {"genre", "Genre"},       {"album_artist", "AlbumArtist"},
    {"composer", "Composer"}, {"comment", "Comment"},
};

}  // namespace

// An exception leaving a noexcept function would end the process, so failure is reported as null.
CPlayerPluginIF* MakeM4aPlugin() noexcept
{
    try {
        return new CPlugin_M4A();
    } catch (...) {
        return nullptr;
    }
}

std::int32_t CPlugin_M4A::Init(const PluginInterfaceId* id)
{
    // A later call with a wrong or null id switches an initialised plug-in off again.
    initialised_ = id != nullptr && SameInterfaceId(*id, kPluginInterfaceId);
    return initialised_ ? kPluginOk : kPluginNotInitialised;
}

std::int32_t CPlugin_M4A::GetPluginName(char16_t* buffer, std::int32_t size)
{
    return initialised_ ? CopyText(u"M4A Plugin", buffer, size) : kPluginNotInitialised;
}

std::int32_t CPlugin_M4A::GetExtension(char16_t* buffer, std::int32_t size)
{
    return initialised_ ? CopyText(u"M4A", buffer, size) : kPluginNotInitialised;
}

std::int32_t CPlugin_M4A::GetVersion(char16_t* buffer, std::int32_t size)
{
    return initialised_ ? CopyText(u"1.0.0", buffer, size) : kPluginNotInitialised;
}

// Frees the sample buffer, so a pointer handed out by ReadData is no longer valid after this.
void CPlugin_M4A::Reset()
{
    decoder_.Close();
    data_.clear();
    data_.shrink_to_fit();
    dataHeld_ = false;
    rangeSet_ = false;
    first_ = 0;
    // With first_ at 0 this makes the range empty, as last_ is inclusive.
    last_ = -1;
    metadata_.clear();
    title_.clear();
    artist_.clear();
}

// Both ways of opening end here, after Reset. The tags are kept twice: in metadata_ under the
// table's names and, for title and artist, as plain texts for GetTags.
std::int32_t CPlugin_M4A::Opened(std::unique_ptr<CM4aByteSource> source)
{
    try {
        switch (decoder_.Open(std::move(source))) {
            case M4aOpenResult::Ok:
                break;
            case M4aOpenResult::NoMemory:
                return kPluginNoMemory;
            default:
                return kPluginCannotOpen;
        }
        for (const TagName& tag : kTagNames) {
            const auto found = decoder_.Tags().find(tag.key);
            if (found == decoder_.Tags().end() || found->second.empty())
                continue;
            metadata_[tag.name] = found->second;
            metadata_[std::string("enc") + tag.name] = "ENC_UTF-8";
        }
        if (const auto t = decoder_.Tags().find("title"); t != decoder_.Tags().end())
            title_ = t->second;
        if (const auto a = decoder_.Tags().find("artist"); a != decoder_.Tags().end())
            artist_ = a->second;
        return kPluginOk;
    } catch (const std::bad_alloc&) {
        // Memory may run out while the tags are copied, when the decoder is already open; Reset
        // keeps a half-filled file from staying behind.
        Reset();
        return kPluginNoMemory;
    }
}

std::int32_t CPlugin_M4A::OpenFile(const char16_t* path)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (path == nullptr)
        return kPluginBadArgument;
    Reset();
    auto source = std::make_unique<CM4aByteSource>();
    if (!source->OpenFile(path))
        return kPluginCannotOpen;
    return Opened(std::move(source));
}

std::int32_t CPlugin_M4A::OpenMemory(const void* image, std::int64_t size)
{
    if (!initialised_)
        return kPluginNotInitialised;
    // A size of 0 or less is refused here, so the cast to size_t cannot turn a negative one into a
    // huge length.
    if (image == nullptr || size <= 0)
        return kPluginBadArgument;
    Reset();
    auto source = std::make_unique<CM4aByteSource>();
    source->OpenMemory({static_cast<const std::uint8_t*>(image), static_cast<std::size_t>(size)});
    return Opened(std::move(source));
}

// One sample of all channels together: 24-bit stereo gives 2 * 3 = 6 bytes.
std::uint32_t CPlugin_M4A::FrameBytes() const
{
    return decoder_.Format().channels * decoder_.Format().containerBytes;
}

std::int32_t CPlugin_M4A::GetTotalSamples(std::int32_t* samples)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (samples == nullptr)
        return kPluginBadArgument;
    if (!decoder_.IsOpen())
        return kPluginFailed;
    const std::uint64_t total = decoder_.TotalSamples();
    // The interface counts in 32-bit signed integers, enough for about 13.5 hours at 44100 Hz. A
    // longer track gives an error, not a wrapped number.
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return kPluginFailed;
    *samples = static_cast<std::int32_t>(total);
    return kPluginOk;
}

std::int32_t CPlugin_M4A::GetDataSize(std::uint32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (bytes == nullptr)
        return kPluginBadArgument;
    *bytes = 0;
    if (!decoder_.IsOpen())
        return kPluginFailed;
    const std::uint64_t size = decoder_.TotalSamples() * FrameBytes();
    // With frames of 6 bytes, the longest track that still fits has 715827882 samples. Beyond that
    // the caller gets kPluginTooLarge and a size of 0.
    if (size >= std::numeric_limits<std::uint32_t>::max())
        return kPluginTooLarge;
    *bytes = static_cast<std::uint32_t>(size);
    return kPluginOk;
}

// Both ends are inclusive, so equal values select one sample. The end is not compared with the
// track's length here; ReadData cuts it.
std::int32_t CPlugin_M4A::SetRange(std::int32_t first, std::int32_t last)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (first < 0 || last < first)
        return kPluginBadArgument;
    if (!decoder_.IsOpen())
        return kPluginFailed;
    first_ = first;
    last_ = last;
    rangeSet_ = true;
    return kPluginOk;
}

std::int32_t CPlugin_M4A::GetTags(std::uint8_t* title, std::int32_t titleSize,
                                  std::uint8_t* titleEncoding, std::uint8_t* artist,
                                  std::int32_t artistSize, std::uint8_t* artistEncoding)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (title == nullptr || titleEncoding == nullptr || artist == nullptr ||
        artistEncoding == nullptr || titleSize <= 0 || artistSize <= 0)
        return kPluginBadArgument;
    *titleEncoding = kEncUtf8;
    *artistEncoding = kEncUtf8;
    // Both copies run before the result is formed, so a title that is too long does not keep the
    // artist from being delivered.
    const bool titleFits = CopyTag(title_, title, titleSize);
    const bool artistFits = CopyTag(artist_, artist, artistSize);
    return titleFits && artistFits ? kPluginOk : kPluginFailed;
}

std::int32_t CPlugin_M4A::GetFormat(WAVEFORMATEX* format)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (format == nullptr)
        return kPluginBadArgument;
    // Cleared before the check for an open file, so the caller gets zeros in that case.
    std::memset(format, 0, sizeof(WAVEFORMATEX));
    if (!decoder_.IsOpen())
        return kPluginFailed;
    const M4aFormat& f = decoder_.Format();
    format->wFormatTag = f.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format->nChannels = static_cast<std::uint16_t>(f.channels);
    format->nSamplesPerSec = f.rate;
    format->nBlockAlign = static_cast<std::uint16_t>(FrameBytes());
    // Stereo in 3-byte samples at 44100 Hz gives 6 * 44100 = 264600 bytes per second.
    format->nAvgBytesPerSec = format->nBlockAlign * f.rate;
    // The container's width: a 20-bit ALAC file travels as 24-bit samples.
    format->wBitsPerSample = static_cast<std::uint16_t>(f.containerBytes * 8);
    return kPluginOk;
}

// Lends out data_, which stays the plug-in's own; a second read is refused until ReleaseData. The
// range does not advance by itself, so the host sets a new one to go on.
std::int32_t CPlugin_M4A::ReadData(std::uint8_t** buffer, std::int32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (buffer == nullptr || bytes == nullptr)
        return kPluginBadArgument;
    if (dataHeld_ || !decoder_.IsOpen() || !rangeSet_)
        return kPluginFailed;
    *buffer = nullptr;
    *bytes = 0;
    const std::uint64_t frame = FrameBytes();
    const std::uint64_t total = decoder_.TotalSamples();
    const std::uint64_t first = static_cast<std::uint64_t>(first_);
    // Turns the inclusive end into an exclusive one and cuts it to the track: 0 to 9 gives 10
    // samples. A range wholly past the end gives a count of 0.
    const std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(last_) + 1, total);
    std::uint64_t count = end > first ? end - first : 0;
    // For frames of 6 bytes the limit is 11184810 samples. It also keeps the byte count within the
    // 32-bit result.
    count = std::min(count, kMaxReadBytes / frame);
    std::int64_t got = 0;
    try {
        data_.resize(count * frame);
        got = decoder_.Read(first, count, data_);
    } catch (const std::bad_alloc&) {
        data_.clear();
        return kPluginNoMemory;
    }
    if (got < 0) {
        data_.clear();
        return kPluginFailed;
    }
    // The decoder may deliver less than asked, so the buffer shrinks to what really came.
    data_.resize(static_cast<std::size_t>(got) * frame);
    // Set for an empty result too, so that one also has to be released.
    dataHeld_ = true;
    *buffer = data_.data();
    *bytes = static_cast<std::int32_t>(data_.size());
    return kPluginOk;
}

std::int32_t CPlugin_M4A::ReleaseData()
{
    if (!initialised_)
        return kPluginNotInitialised;
    // Only the flag changes; the memory stays for the next read. Calling it with nothing held is
    // accepted.
    dataHeld_ = false;
    return kPluginOk;
}

std::int32_t CPlugin_M4A::IsMultiInstance(std::int32_t* flag)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (flag == nullptr)
        return kPluginBadArgument;
    *flag = 1;
    return kPluginOk;
}

std::int32_t CPlugin_M4A::GetBlockSamples(std::int32_t* samples)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (samples == nullptr)
        return kPluginBadArgument;
    *samples = 1;
    return kPluginOk;
}

std::int32_t CPlugin_M4A::IsDsd(std::int32_t* flag)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (flag == nullptr)
        return kPluginBadArgument;
    *flag = 0;
    return kPluginOk;
}

// PCM has no DSD modes; both are accepted so the host's fixed choice works.
std::int32_t CPlugin_M4A::SetOutputMode(std::int32_t mode)
{
    if (!initialised_)
        return kPluginNotInitialised;
    return mode == kOutputDsdOverPcm || mode == kOutputNative ? kPluginOk : kPluginBadArgument;
}

// Hands out a pointer to the plug-in's own table, which the next open clears and refills. Before
// an open the table is empty, and that is not an error.
std::int32_t CPlugin_M4A::GetMetadata(const PluginMetadata** table)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (table == nullptr)
        return kPluginBadArgument;
    *table = &metadata_;
    return kPluginOk;
}

}  // namespace velmar
