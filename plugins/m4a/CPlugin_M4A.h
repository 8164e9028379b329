/*
 * Declares the plug-in's side of the player interface together with the state that must survive
 * between calls: the decoder, the sample range with its flag, the output buffer with its held
 * flag, and the metadata and tag texts.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/PluginInterface.h"
#include "plugins/m4a/CM4aDecoder.h"

namespace velmar {

// The plug-in object of m4a-reader: ALAC as integer PCM and AAC as 32-bit
// float, both trimmed to the music the file declares. One instance per use.
class CPlugin_M4A final : public CPlayerPluginIF {
public:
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
    ~CPlugin_M4A() override = default;

private:
    // Takes the source by value, so ownership passes in and the caller's pointer is empty
    // afterwards, whatever code comes back.
    std::int32_t Opened(std::unique_ptr<CM4aByteSource> source);
    void Reset();
    std::uint32_t FrameBytes() const;

    bool initialised_ = false;
    // Held by value, so it lives as long as the plug-in object; being declared before data_, it is
    // destroyed after it.
    CM4aDecoder decoder_;
    std::int64_t first_ = 0;
    // Together with first_ at 0 this start value describes a range without samples.
    std::int64_t last_ = -1;
    bool rangeSet_ = false;
    std::vector<std::uint8_t> data_;
    bool dataHeld_ = false;
    PluginMetadata metadata_;
    std::string title_;
    std::string artist_;
};

// A failure can reach the caller only through the returned pointer, since an exception leaving a
// noexcept function ends the program.
CPlayerPluginIF* MakeM4aPlugin() noexcept;

}  // namespace velmar
