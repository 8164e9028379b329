#pragma once

#include <memory>

#include "plugins/PluginInterface.h"
#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

// wavpack-reader.ppi's plug-in object: one extension for two kinds of file.
// A file opens as PCM first; one that holds DSD opens in the DSD reader, and
// every call goes to the reader that opened the file (before any open, and
// after a failed one, to the PCM reader). One thread at a time.
class CWavPackPlugin final : public CPlayerPluginIF {
public:
    CWavPackPlugin(std::unique_ptr<CPlayerPluginIF> pcm, std::unique_ptr<CPlayerPluginIF> dsd)
        : pcm_(std::move(pcm)), dsd_(std::move(dsd)), active_(pcm_.get())
    {
    }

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

private:
    // Whether the DSD reader found DSD in what it opened.
    bool DsdHoldsData();
    template <class Open>
    std::int32_t OpenEither(Open open);

    std::unique_ptr<CPlayerPluginIF> pcm_;
    std::unique_ptr<CPlayerPluginIF> dsd_;
    CPlayerPluginIF* active_;
};

// The plug-in over a decoder table (the module beside it, or the one linked in); null without
// memory.
CPlayerPluginIF* MakeWavPackPlugin(const VelmarDecoderApi* (*table)()) noexcept;

}  // namespace velmar
