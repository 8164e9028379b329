#include "plugins/wavpack/CWavPackPlugin.h"

#include "plugins/common/CModuleReader.h"
#include "plugins/dsd/CPlugin_DSD.h"
#include "plugins/wavpack/CWavPackDsdReader.h"
#include "plugins/wavpack/WavPackReaderSetup.h"

namespace velmar {

std::int32_t CWavPackPlugin::Init(const PluginInterfaceId* id)
{
    const std::int32_t dsd = dsd_->Init(id);
    const std::int32_t pcm = pcm_->Init(id);
    return pcm != kPluginOk ? pcm : dsd;
}

std::int32_t CWavPackPlugin::GetPluginName(char16_t* buffer, std::int32_t size)
{
    return pcm_->GetPluginName(buffer, size);
}

std::int32_t CWavPackPlugin::GetExtension(char16_t* buffer, std::int32_t size)
{
    return pcm_->GetExtension(buffer, size);
}

std::int32_t CWavPackPlugin::GetVersion(char16_t* buffer, std::int32_t size)
{
    return pcm_->GetVersion(buffer, size);
}

bool CWavPackPlugin::DsdHoldsData()
{
    WAVEFORMATEX format{};
    std::int32_t total = 0;
    return dsd_->GetFormat(&format) == kPluginOk && format.nSamplesPerSec != 0 &&
           dsd_->GetTotalSamples(&total) == kPluginOk && total > 0;
}

template <class Open>
std::int32_t CWavPackPlugin::OpenEither(Open open)
{
    active_ = pcm_.get();
    const std::int32_t pcm = open(*pcm_);
    if (pcm == kPluginOk || pcm == kPluginCannotOpen)
        return pcm;
    if (open(*dsd_) == kPluginOk && DsdHoldsData()) {
        active_ = dsd_.get();
        return kPluginOk;
    }
    return pcm;
}

std::int32_t CWavPackPlugin::OpenFile(const char16_t* path)
{
    return OpenEither([path](CPlayerPluginIF& p) { return p.OpenFile(path); });
}

std::int32_t CWavPackPlugin::OpenMemory(const void* image, std::int64_t size)
{
    return OpenEither([image, size](CPlayerPluginIF& p) { return p.OpenMemory(image, size); });
}

std::int32_t CWavPackPlugin::GetTotalSamples(std::int32_t* samples)
{
    return active_->GetTotalSamples(samples);
}

std::int32_t CWavPackPlugin::GetDataSize(std::uint32_t* bytes)
{
    return active_->GetDataSize(bytes);
}

std::int32_t CWavPackPlugin::SetRange(std::int32_t first, std::int32_t last)
{
    return active_->SetRange(first, last);
}

std::int32_t CWavPackPlugin::GetTags(std::uint8_t* title, std::int32_t titleSize,
                                     std::uint8_t* titleEncoding, std::uint8_t* artist,
                                     std::int32_t artistSize, std::uint8_t* artistEncoding)
{
    return active_->GetTags(title, titleSize, titleEncoding, artist, artistSize, artistEncoding);
}

std::int32_t CWavPackPlugin::GetFormat(WAVEFORMATEX* format)
{
    return active_->GetFormat(format);
}

std::int32_t CWavPackPlugin::ReadData(std::uint8_t** buffer, std::int32_t* bytes)
{
    return active_->ReadData(buffer, bytes);
}

std::int32_t CWavPackPlugin::ReleaseData()
{
    return active_->ReleaseData();
}

std::int32_t CWavPackPlugin::IsMultiInstance(std::int32_t* flag)
{
    return pcm_->IsMultiInstance(flag);
}

std::int32_t CWavPackPlugin::GetBlockSamples(std::int32_t* samples)
{
    return active_->GetBlockSamples(samples);
}

std::int32_t CWavPackPlugin::IsDsd(std::int32_t* flag)
{
    return active_->IsDsd(flag);
}

std::int32_t CWavPackPlugin::SetOutputMode(std::int32_t mode)
{
    const std::int32_t other = (active_ == pcm_.get() ? dsd_ : pcm_)->SetOutputMode(mode);
    const std::int32_t own = active_->SetOutputMode(mode);
    return own != kPluginOk ? own : other;
}

std::int32_t CWavPackPlugin::GetMetadata(const PluginMetadata** table)
{
    return active_->GetMetadata(table);
}

CPlayerPluginIF* MakeWavPackPlugin(const VelmarDecoderApi* (*table)()) noexcept
{
    try {
        std::unique_ptr<CPlayerPluginIF> pcm(MakeModuleReaderPlugin(WavPackReaderSetup()));
        if (!pcm)
            return nullptr;
        auto dsd = std::make_unique<CPlugin_DSD>(std::make_unique<CWavPackDsdReader>(table));
        return new CWavPackPlugin(std::move(pcm), std::move(dsd));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace velmar
