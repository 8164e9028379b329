#pragma once

// The PCM plug-in frame around a decoder-module reader, as the reader tests
// drive it: the frame, the reader behind it, and the calls every such test
// makes with their results checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "plugins/common/CModuleReader.h"
#include "plugins/common/CPlugin_PCM.h"

namespace velmar::test {

struct ModuleReaderPlugin {
    std::unique_ptr<CPlugin_PCM> plugin;
    CModuleReader* reader = nullptr;

    CPlugin_PCM* operator->() const { return plugin.get(); }
};

// The reader of `setup` with its decoder linked in, behind an initialised frame.
inline ModuleReaderPlugin FramedModuleReader(const CModuleReader::Setup& setup)
{
    auto reader = std::make_unique<CModuleReader>(setup);
    ModuleReaderPlugin p;
    p.reader = reader.get();
    p.plugin = std::make_unique<CPlugin_PCM>(std::move(reader));
    EXPECT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
    return p;
}

inline std::int32_t Open(const ModuleReaderPlugin& p, const std::filesystem::path& file)
{
    return p->OpenFile(file.u16string().c_str());
}

inline std::int32_t Total(const ModuleReaderPlugin& p)
{
    std::int32_t total = -1;
    EXPECT_EQ(p->GetTotalSamples(&total), kPluginOk);
    return total;
}

inline WAVEFORMATEX Format(const ModuleReaderPlugin& p)
{
    WAVEFORMATEX format{};
    EXPECT_EQ(p->GetFormat(&format), kPluginOk);
    return format;
}

}  // namespace velmar::test
