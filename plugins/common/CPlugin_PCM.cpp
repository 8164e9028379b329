#include "plugins/common/CPlugin_PCM.h"

#include <cstring>
#include <limits>
#include <new>

namespace velmar {

std::int32_t CPlugin_PCM::Init(const PluginInterfaceId* id)
{
    initialised_ = id != nullptr && SameInterfaceId(*id, kPluginInterfaceId);
    return initialised_ ? kPluginOk : kPluginNotInitialised;
}

std::int32_t CPlugin_PCM::CopyText(std::u16string_view text, char16_t* buffer,
                                   std::int32_t size) const
{
    if (!initialised_)
        return kPluginNotInitialised;
    return CopyPluginText(text, buffer, size);
}

std::int32_t CPlugin_PCM::GetPluginName(char16_t* buffer, std::int32_t size)
{
    return CopyText(reader_->Name(), buffer, size);
}

std::int32_t CPlugin_PCM::GetExtension(char16_t* buffer, std::int32_t size)
{
    return CopyText(reader_->Extension(), buffer, size);
}

std::int32_t CPlugin_PCM::GetVersion(char16_t* buffer, std::int32_t size)
{
    return CopyText(reader_->Version(), buffer, size);
}

std::int32_t CPlugin_PCM::OpenFile(const char16_t* path)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (path == nullptr)
        return kPluginBadArgument;
    try {
        return reader_->OpenFile(path);
    } catch (const std::bad_alloc&) {
        reader_->Close();
        return kPluginNoMemory;
    }
}

std::int32_t CPlugin_PCM::OpenMemory(const void* image, std::int64_t size)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (image == nullptr || size <= 0)
        return kPluginBadArgument;
    try {
        return reader_->OpenMemory(image, size);
    } catch (const std::bad_alloc&) {
        reader_->Close();
        return kPluginNoMemory;
    }
}

std::int32_t CPlugin_PCM::GetTotalSamples(std::int32_t* samples)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (samples == nullptr)
        return kPluginBadArgument;
    if (!reader_->IsOpen())
        return kPluginFailed;
    const std::uint64_t total = reader_->TotalFrames();
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return kPluginFailed;
    *samples = static_cast<std::int32_t>(total);
    return kPluginOk;
}

std::int32_t CPlugin_PCM::GetDataSize(std::uint32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (bytes == nullptr)
        return kPluginBadArgument;
    *bytes = 0;
    if (!reader_->IsOpen())
        return kPluginFailed;
    const std::uint64_t align = reader_->Layout().BlockAlign();
    const std::uint64_t frames = reader_->TotalFrames();
    if (align != 0 && frames >= 0xFFFFFFFFull / align)
        return kPluginTooLarge;
    *bytes = static_cast<std::uint32_t>(frames * align);
    return kPluginOk;
}

std::int32_t CPlugin_PCM::SetRange(std::int32_t first, std::int32_t last)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (first < 0 || last < 0 || last < first)
        return kPluginBadArgument;
    if (!reader_->IsOpen())
        return kPluginFailed;
    reader_->SetRange(first, last);
    return kPluginOk;
}

namespace {

// A text too long for the host's buffer is cut at a character boundary: the
// track stays playable with a shorter title.
void CopyTagBytes(const PluginTagText& tag, std::uint8_t* buffer, std::int32_t size)
{
    const std::size_t room = static_cast<std::size_t>(size);
    const std::size_t n = FittingTagLength(tag, room);
    if (n > 0)
        std::memcpy(buffer, tag.bytes.data(), n);
    for (std::size_t i = n; i < n + 2 && i < room; ++i)
        buffer[i] = 0;
}

}  // namespace

std::int32_t CPlugin_PCM::GetTags(std::uint8_t* title, std::int32_t titleSize,
                                  std::uint8_t* titleEncoding, std::uint8_t* artist,
                                  std::int32_t artistSize, std::uint8_t* artistEncoding)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (title == nullptr || titleEncoding == nullptr || artist == nullptr ||
        artistEncoding == nullptr || titleSize <= 0 || artistSize <= 0)
        return kPluginBadArgument;
    const PluginTagText& t = reader_->Tag(kTagTitle);
    const PluginTagText& a = reader_->Tag(kTagArtist);
    *titleEncoding = t.encoding;
    *artistEncoding = a.encoding;
    CopyTagBytes(t, title, titleSize);
    CopyTagBytes(a, artist, artistSize);
    return kPluginOk;
}

std::int32_t CPlugin_PCM::GetFormat(WAVEFORMATEX* format)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (format == nullptr)
        return kPluginBadArgument;
    std::memset(format, 0, sizeof(WAVEFORMATEX));
    const PcmLayout& layout = reader_->Layout();
    // The 18-byte record has no room for an extensible header's valid bits or
    // channel mask; the WAV source folds such headers into these same tags.
    format->wFormatTag = layout.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format->nChannels = layout.channels;
    format->nSamplesPerSec = layout.rate;
    format->nBlockAlign = static_cast<std::uint16_t>(layout.BlockAlign());
    format->nAvgBytesPerSec = layout.BlockAlign() * layout.rate;
    format->wBitsPerSample = static_cast<std::uint16_t>(layout.containerBytes * 8);
    return kPluginOk;
}

std::int32_t CPlugin_PCM::ReadData(std::uint8_t** buffer, std::int32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (buffer == nullptr || bytes == nullptr)
        return kPluginBadArgument;
    if (reader_->HoldsData())
        return kPluginFailed;
    return reader_->ReadRange(buffer, bytes);
}

std::int32_t CPlugin_PCM::ReleaseData()
{
    if (!initialised_)
        return kPluginNotInitialised;
    reader_->ReleaseData();
    return kPluginOk;
}

std::int32_t CPlugin_PCM::IsMultiInstance(std::int32_t* flag)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (flag == nullptr)
        return kPluginBadArgument;
    *flag = 1;
    return kPluginOk;
}

std::int32_t CPlugin_PCM::GetBlockSamples(std::int32_t* samples)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (samples == nullptr)
        return kPluginBadArgument;
    // Every sample is a valid start.
    *samples = 1;
    return kPluginOk;
}

std::int32_t CPlugin_PCM::IsDsd(std::int32_t* flag)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (flag == nullptr)
        return kPluginBadArgument;
    *flag = 0;
    return kPluginOk;
}

std::int32_t CPlugin_PCM::SetOutputMode(std::int32_t mode)
{
    if (!initialised_)
        return kPluginNotInitialised;
    // The DSD word modes do not change PCM; both are accepted as the host always sets one.
    if (mode != kOutputDsdOverPcm && mode != kOutputNative)
        return kPluginBadArgument;
    return kPluginOk;
}

std::int32_t CPlugin_PCM::GetMetadata(const PluginMetadata** table)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (table == nullptr)
        return kPluginBadArgument;
    *table = reader_->Metadata();
    return kPluginOk;
}

}  // namespace velmar
