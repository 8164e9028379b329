#include "plugins/dsd/CPlugin_DSD.h"

#include <cstring>
#include <limits>
#include <new>

namespace velmar {

std::int32_t CPlugin_DSD::Init(const PluginInterfaceId* id)
{
    initialised_ = id != nullptr && SameInterfaceId(*id, kPluginInterfaceId);
    return initialised_ ? kPluginOk : kPluginNotInitialised;
}

std::int32_t CPlugin_DSD::GetPluginName(char16_t* buffer, std::int32_t size)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (buffer == nullptr || size <= 0)
        return kPluginBadArgument;
    return reader_->GetName(buffer, size);
}

std::int32_t CPlugin_DSD::GetExtension(char16_t* buffer, std::int32_t size)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (buffer == nullptr || size <= 0)
        return kPluginBadArgument;
    return reader_->GetExtension(buffer, size);
}

std::int32_t CPlugin_DSD::GetVersion(char16_t* buffer, std::int32_t size)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (buffer == nullptr || size <= 0)
        return kPluginBadArgument;
    return reader_->GetVersion(buffer, size);
}

std::int32_t CPlugin_DSD::OpenFile(const char16_t* path)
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

std::int32_t CPlugin_DSD::OpenMemory(const void* image, std::int64_t size)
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

std::int32_t CPlugin_DSD::GetTotalSamples(std::int32_t* samples)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (samples == nullptr)
        return kPluginBadArgument;
    if (!reader_->IsOpen())
        return kPluginFailed;
    const std::uint64_t total = reader_->TotalWords();
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return kPluginFailed;
    *samples = static_cast<std::int32_t>(total);
    return kPluginOk;
}

std::int32_t CPlugin_DSD::GetDataSize(std::uint32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (bytes == nullptr)
        return kPluginBadArgument;
    *bytes = 0;
    // The bytes that the 4-byte words of the whole file occupy.
    const std::uint64_t words = reader_->TotalWords();
    const std::uint64_t channels = reader_->Channels();
    if (words > UINT64_MAX / 4 / (channels == 0 ? 1 : channels))
        return kPluginTooLarge;
    const std::uint64_t size = words * channels * 4;
    if (size >= 0xFFFFFFFFull)
        return kPluginTooLarge;
    *bytes = static_cast<std::uint32_t>(size);
    return kPluginOk;
}

std::int32_t CPlugin_DSD::SetRange(std::int32_t first, std::int32_t last)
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

// Copies a raw tag text; the host's buffers carry a zeroed tail for the terminator.
bool CopyTagBytes(const DsdTagText& tag, std::uint8_t* buffer, std::int32_t size)
{
    if (tag.bytes.size() > static_cast<std::size_t>(size))
        return false;
    if (!tag.bytes.empty())
        std::memcpy(buffer, tag.bytes.data(), tag.bytes.size());
    // Two zero bytes end any encoding, as far as the buffer reaches.
    for (std::size_t i = tag.bytes.size(); i < tag.bytes.size() + 2 && i < std::size_t(size); ++i)
        buffer[i] = 0;
    return true;
}

}  // namespace

std::int32_t CPlugin_DSD::GetTags(std::uint8_t* title, std::int32_t titleSize,
                                  std::uint8_t* titleEncoding, std::uint8_t* artist,
                                  std::int32_t artistSize, std::uint8_t* artistEncoding)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (title == nullptr || titleEncoding == nullptr || artist == nullptr ||
        artistEncoding == nullptr || titleSize <= 0 || artistSize <= 0)
        return kPluginBadArgument;
    const DsdTagText& t = reader_->Tag(kTagTitle);
    const DsdTagText& a = reader_->Tag(kTagArtist);
    *titleEncoding = t.encoding;
    *artistEncoding = a.encoding;
    const bool titleFits = CopyTagBytes(t, title, titleSize);
    const bool artistFits = CopyTagBytes(a, artist, artistSize);
    return titleFits && artistFits ? kPluginOk : kPluginFailed;
}

std::int32_t CPlugin_DSD::GetFormat(WAVEFORMATEX* format)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (format == nullptr)
        return kPluginBadArgument;
    std::memset(format, 0, sizeof(WAVEFORMATEX));
    const std::uint32_t bpw = reader_->BytesPerWord();
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = reader_->Channels();
    format->nSamplesPerSec = reader_->SamplingRate() / (bpw * 8);
    format->nBlockAlign = static_cast<std::uint16_t>(reader_->Channels() * 4);
    format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
    format->wBitsPerSample = reader_->Native() ? 32 : 24;
    format->cbSize = 0;
    return kPluginOk;
}

std::int32_t CPlugin_DSD::ReadData(std::uint8_t** buffer, std::int32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (buffer == nullptr || bytes == nullptr)
        return kPluginBadArgument;
    if (reader_->HoldsData())
        return kPluginFailed;
    return reader_->ReadRange(buffer, bytes);
}

std::int32_t CPlugin_DSD::ReleaseData()
{
    if (!initialised_)
        return kPluginNotInitialised;
    reader_->ReleaseData();
    return kPluginOk;
}

std::int32_t CPlugin_DSD::IsMultiInstance(std::int32_t* flag)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (flag == nullptr)
        return kPluginBadArgument;
    *flag = 1;
    return kPluginOk;
}

std::int32_t CPlugin_DSD::GetBlockSamples(std::int32_t* samples)
{
    if (!initialised_)
        return kPluginNotInitialised;
    return reader_->GetBlockSamples(samples);
}

std::int32_t CPlugin_DSD::IsDsd(std::int32_t* flag)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (flag == nullptr)
        return kPluginBadArgument;
    *flag = 1;
    return kPluginOk;
}

std::int32_t CPlugin_DSD::SetOutputMode(std::int32_t mode)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (mode != kOutputDsdOverPcm && mode != kOutputNative)
        return kPluginBadArgument;
    reader_->SetOutput(mode == kOutputNative);
    return kPluginOk;
}

std::int32_t CPlugin_DSD::GetMetadata(const PluginMetadata** table)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (table == nullptr)
        return kPluginBadArgument;
    *table = reader_->Metadata();
    return kPluginOk;
}

}  // namespace velmar
