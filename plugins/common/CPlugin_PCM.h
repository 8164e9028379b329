#pragma once

#include <memory>

#include "plugins/PluginInterface.h"
#include "plugins/common/CPcmReader.h"

namespace velmar {

// The plug-in object of the PCM readers: checks arguments and state and
// hands the work to its reader. One instance per use; not for concurrent calls.
class CPlugin_PCM final : public CPlayerPluginIF {
public:
    explicit CPlugin_PCM(std::unique_ptr<CPcmReader> reader) : reader_(std::move(reader)) {}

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
    ~CPlugin_PCM() override = default;

    CPcmReader& Reader() { return *reader_; }

private:
    std::int32_t CopyText(std::u16string_view text, char16_t* buffer, std::int32_t size) const;

    bool initialised_ = false;
    std::unique_ptr<CPcmReader> reader_;
};

// What the exports of a module build: a plug-in around a fresh reader, or null.
template <class Reader>
CPlayerPluginIF* MakePcmPlugin() noexcept
{
    try {
        return new CPlugin_PCM(std::make_unique<Reader>());
    } catch (...) {
        return nullptr;
    }
}

}  // namespace velmar
