#pragma once

// The host-facing frame of every reader plug-in: the interface identifier,
// the argument and sequence checks and the result codes of each operation,
// written once; what a file holds comes from the reader. One instance per
// use, on one thread at a time (IsMultiInstance answers 1); nothing throws
// across the boundary.
//
// A reader class provides:
//   std::u16string_view Name(), Extension(), Version() const;
//   std::int32_t OpenFile(const char16_t*), OpenMemory(const void*, std::int64_t);
//   void Close(); bool IsOpen() const;
//   std::uint64_t TotalSamples() const: sample words per channel of the whole file;
//   std::uint64_t DeliveredBytes() const: what reading it all would deliver
//     (saturating, 0 when nothing is open);
//   void DescribeFormat(WAVEFORMATEX&) const: the format of the delivered data,
//     into a cleared record;
//   std::int32_t BlockSamples() const;
//   static constexpr bool kDeliversDsd, or bool DeliversDsd() const for a
//     reader whose files may hold either;
//   void SetOutput(bool native);
//   void SetRange(std::int32_t, std::int32_t);
//   std::int32_t ReadRange(std::uint8_t**, std::int32_t*); bool HoldsData() const;
//   void ReleaseData();
//   const PluginTagText& Tag(PluginTagIndex) const; const PluginMetadata* Metadata() const;
//   PluginDamage Damage() const: what reading met since the open.

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "plugins/PluginInterface.h"
#include "plugins/common/PluginText.h"

namespace velmar {

template <class TReader>
class CPluginFrame : public CPlayerPluginIF {
public:
    explicit CPluginFrame(std::unique_ptr<TReader> reader) : reader_(std::move(reader)) {}

    std::int32_t Init(const PluginInterfaceId* id) override;
    std::int32_t GetPluginName(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetExtension(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetVersion(char16_t* buffer, std::int32_t size) override;
    std::int32_t OpenFile(const char16_t* path) override;
    std::int32_t OpenMemory(const void* image, std::int64_t size) override;
    std::int32_t GetTotalSamples(std::int32_t* samples) override;
    std::int32_t GetDataSize(std::uint32_t* bytes) override;
    std::int32_t SetRange(std::int32_t first, std::int32_t last) override;
    std::int32_t GetTags(std::uint8_t* title, std::int32_t titleSize, std::uint8_t* titleEncoding,
                         std::uint8_t* artist, std::int32_t artistSize,
                         std::uint8_t* artistEncoding) override;
    std::int32_t GetFormat(WAVEFORMATEX* format) override;
    std::int32_t ReadData(std::uint8_t** buffer, std::int32_t* bytes) override;
    std::int32_t ReleaseData() override;
    std::int32_t IsMultiInstance(std::int32_t* flag) override;
    std::int32_t GetBlockSamples(std::int32_t* samples) override;
    std::int32_t IsDsd(std::int32_t* flag) override;
    std::int32_t SetOutputMode(std::int32_t mode) override;
    std::int32_t GetMetadata(const PluginMetadata** table) override;
    ~CPluginFrame() override = default;

    // Behind the module's ppi_GetDamage.
    std::int32_t GetDamage(PluginDamage* damage);

    TReader& Reader() { return *reader_; }

private:
    std::int32_t CopyText(std::u16string_view text, char16_t* buffer, std::int32_t size) const;
    // Stores one flag after the usual checks.
    std::int32_t StoreFlag(std::int32_t* flag, std::int32_t value) const;

    bool initialised_ = false;
    std::unique_ptr<TReader> reader_;
};

// What a module's ppi_GetDamage answers for an instance it made as a Frame.
template <class Frame>
std::int32_t FramedPluginDamage(CPlayerPluginIF* instance, PluginDamage* damage) noexcept
{
    if (instance == nullptr)
        return kPluginBadArgument;
    return static_cast<Frame*>(instance)->GetDamage(damage);
}

// What the exports of a module build: a plug-in around a fresh reader, or null.
template <class Frame, class ReaderClass>
CPlayerPluginIF* MakeFramedPlugin() noexcept
{
    try {
        return new Frame(std::make_unique<ReaderClass>());
    } catch (...) {
        return nullptr;
    }
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::Init(const PluginInterfaceId* id)
{
    initialised_ = id != nullptr && SameInterfaceId(*id, kPluginInterfaceId);
    return initialised_ ? kPluginOk : kPluginNotInitialised;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::CopyText(std::u16string_view text, char16_t* buffer,
                                             std::int32_t size) const
{
    if (!initialised_)
        return kPluginNotInitialised;
    return CopyPluginText(text, buffer, size);
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetPluginName(char16_t* buffer, std::int32_t size)
{
    return CopyText(reader_->Name(), buffer, size);
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetExtension(char16_t* buffer, std::int32_t size)
{
    return CopyText(reader_->Extension(), buffer, size);
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetVersion(char16_t* buffer, std::int32_t size)
{
    return CopyText(reader_->Version(), buffer, size);
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::OpenFile(const char16_t* path)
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

template <class TReader>
std::int32_t CPluginFrame<TReader>::OpenMemory(const void* image, std::int64_t size)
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

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetTotalSamples(std::int32_t* samples)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (samples == nullptr)
        return kPluginBadArgument;
    if (!reader_->IsOpen())
        return kPluginFailed;
    const std::uint64_t total = reader_->TotalSamples();
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return kPluginFailed;
    *samples = static_cast<std::int32_t>(total);
    return kPluginOk;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetDataSize(std::uint32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (bytes == nullptr)
        return kPluginBadArgument;
    *bytes = 0;
    const std::uint64_t size = reader_->DeliveredBytes();
    if (size >= 0xFFFFFFFFull)
        return kPluginTooLarge;
    *bytes = static_cast<std::uint32_t>(size);
    return kPluginOk;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::SetRange(std::int32_t first, std::int32_t last)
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

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetTags(std::uint8_t* title, std::int32_t titleSize,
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
    const bool titleFits = CopyTagBytes(t, title, titleSize);
    const bool artistFits = CopyTagBytes(a, artist, artistSize);
    return titleFits && artistFits ? kPluginOk : kPluginFailed;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetFormat(WAVEFORMATEX* format)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (format == nullptr)
        return kPluginBadArgument;
    std::memset(format, 0, sizeof(WAVEFORMATEX));
    reader_->DescribeFormat(*format);
    return kPluginOk;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::ReadData(std::uint8_t** buffer, std::int32_t* bytes)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (buffer == nullptr || bytes == nullptr)
        return kPluginBadArgument;
    if (reader_->HoldsData())
        return kPluginFailed;
    return reader_->ReadRange(buffer, bytes);
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::ReleaseData()
{
    if (!initialised_)
        return kPluginNotInitialised;
    reader_->ReleaseData();
    return kPluginOk;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::StoreFlag(std::int32_t* flag, std::int32_t value) const
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (flag == nullptr)
        return kPluginBadArgument;
    *flag = value;
    return kPluginOk;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::IsMultiInstance(std::int32_t* flag)
{
    return StoreFlag(flag, 1);
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetBlockSamples(std::int32_t* samples)
{
    return StoreFlag(samples, reader_->BlockSamples());
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::IsDsd(std::int32_t* flag)
{
    if constexpr (requires(const TReader& r) { r.DeliversDsd(); })
        return StoreFlag(flag, reader_->DeliversDsd() ? 1 : 0);
    else
        return StoreFlag(flag, TReader::kDeliversDsd ? 1 : 0);
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::SetOutputMode(std::int32_t mode)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (mode != kOutputDsdOverPcm && mode != kOutputNative)
        return kPluginBadArgument;
    reader_->SetOutput(mode == kOutputNative);
    return kPluginOk;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetDamage(PluginDamage* damage)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (damage == nullptr)
        return kPluginBadArgument;
    if (!reader_->IsOpen())
        return kPluginFailed;
    *damage = reader_->Damage();
    return kPluginOk;
}

template <class TReader>
std::int32_t CPluginFrame<TReader>::GetMetadata(const PluginMetadata** table)
{
    if (!initialised_)
        return kPluginNotInitialised;
    if (table == nullptr)
        return kPluginBadArgument;
    *table = reader_->Metadata();
    return kPluginOk;
}

}  // namespace velmar
