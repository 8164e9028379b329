#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "plugins/PluginInterface.h"
#include "plugins/common/CPcmReader.h"
#include "plugins/common/PluginText.h"
#include "plugins/dsd/CFileInfo_DSD.h"

namespace velmar {

// The reader behind wavpack-reader.ppi's plug-in frame: one extension for two
// kinds of file. A file opens as PCM first; one the PCM reader takes for
// WavPack but cannot play opens in the DSD reader when that finds DSD in it.
// Every call goes to the reader that opened the file (before any open, and
// after a failed one, to the PCM reader); the output mode goes to both. One
// thread at a time.
class CWavPackEitherReader {
public:
    CWavPackEitherReader(std::unique_ptr<CPcmReader> pcm, std::unique_ptr<CFileInfo_DSD> dsd)
        : pcm_(std::move(pcm)), dsd_(std::move(dsd))
    {
    }

    std::u16string_view Name() const { return pcm_->Name(); }
    std::u16string_view Extension() const { return pcm_->Extension(); }
    std::u16string_view Version() const { return pcm_->Version(); }

    std::int32_t OpenFile(const char16_t* path);
    std::int32_t OpenMemory(const void* image, std::int64_t size);
    void Close();
    bool IsOpen() const { return dsdActive_ ? dsd_->IsOpen() : pcm_->IsOpen(); }

    // Whether the open file plays as DSD: the frame asks this instead of a
    // fixed answer.
    bool DeliversDsd() const { return dsdActive_; }
    std::uint64_t TotalSamples() const;
    std::uint64_t DeliveredBytes() const;
    void DescribeFormat(WAVEFORMATEX& format) const;
    std::int32_t BlockSamples() const;
    void SetOutput(bool native);
    void SetRange(std::int32_t first, std::int32_t last);
    std::int32_t ReadRange(std::uint8_t** buffer, std::int32_t* bytes);
    bool HoldsData() const;
    void ReleaseData();
    const PluginTagText& Tag(PluginTagIndex index) const;
    const PluginMetadata* Metadata() const;
    PluginDamage Damage() const;

private:
    // Whether the DSD reader found DSD in what it opened.
    bool DsdHoldsData() const;
    template <class Open>
    std::int32_t OpenEither(Open open);

    std::unique_ptr<CPcmReader> pcm_;
    std::unique_ptr<CFileInfo_DSD> dsd_;
    bool dsdActive_ = false;
};

}  // namespace velmar
