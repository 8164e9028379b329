#pragma once

// The PCM plug-in frame around a decoder-module reader, as the reader tests
// drive it: the frame, the reader behind it, and the calls every such test
// makes with their results checked.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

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

// What a reader hands the host about its file's tags.
struct ReaderTags {
    std::string title;
    std::string artist;
    std::uint8_t titleEncoding = 0;
    std::uint8_t artistEncoding = 0;
    const PluginMetadata* table = nullptr;

    // The table's value for `key`; "<none>" where it has no such key.
    std::string At(const std::string& key) const
    {
        if (table == nullptr)
            return "<no table>";
        const auto it = table->find(key);
        return it == table->end() ? std::string("<none>") : it->second;
    }
};

// Title and artist through 64-byte buffers as GetTags fills them, and the
// metadata table; both calls checked.
inline ReaderTags TagsOf(const ModuleReaderPlugin& p)
{
    ReaderTags tags;
    std::uint8_t title[64] = {}, artist[64] = {};
    EXPECT_EQ(p->GetTags(title, 64, &tags.titleEncoding, artist, 64, &tags.artistEncoding),
              kPluginOk);
    tags.title.assign(reinterpret_cast<const char*>(title),
                      ::strnlen(reinterpret_cast<const char*>(title), 64));
    tags.artist.assign(reinterpret_cast<const char*>(artist),
                       ::strnlen(reinterpret_cast<const char*>(artist), 64));
    EXPECT_EQ(p->GetMetadata(&tags.table), kPluginOk);
    EXPECT_NE(tags.table, nullptr);
    return tags;
}

}  // namespace velmar::test
