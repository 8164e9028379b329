#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plugins/PluginInterface.h"
#include "sources/CMusicData.h"

namespace velmar {

class CPluginCtrl;

// A file read through a plug-in instance (source kind 4). The plug-in is
// always asked for native words: 32 DSD bits per sample word.
class CMusicDataPlugin final : public CMusicData {
public:
    // Bound to the plug-in that claims the path's extension; without one the
    // source has no instance and Open fails.
    CMusicDataPlugin(std::shared_ptr<CPluginCtrl> plugins, std::u16string_view path);
    // Bound to an entry of the table (for the file dialogs).
    static std::unique_ptr<CMusicDataPlugin> ForIndex(std::shared_ptr<CPluginCtrl> plugins,
                                                      std::size_t index);
    ~CMusicDataPlugin() override;

    const SourceTypeInfo* GetTypeInfo() override;
    SourceResult Open(const OpenParams& params) override;
    SourceResult GetTrackCount(std::int32_t* count) override;
    SourceResult GetTrackInfo(std::int32_t index, TrackInfo* info) override;
    SourceResult SetPlayRange(std::uint32_t start, std::uint32_t end,
                              std::uint32_t offset) override;
    SourceResult ReadBlock(void** buffer, std::uint32_t* bytes) override;
    SourceResult GetDsdFlag(std::int32_t* flag) override;
    SourceResult SetDsdMode(std::int32_t mode) override;
    SourceResult GetJoinFlag(std::int32_t* flag) override;
    bool GetDamage(TrackDamage* damage) override;

    bool HasInstance() const { return instance_ != nullptr; }

private:
    CMusicDataPlugin(std::shared_ptr<CPluginCtrl> plugins, CPlayerPluginIF* instance);
    void ReadTypeTexts();
    std::uint32_t BlockSamples();

    std::shared_ptr<CPluginCtrl> plugins_;
    CPlayerPluginIF* instance_ = nullptr;
    // The module's damage query; null for a module without one.
    PluginGetDamageFn damageQuery_ = nullptr;
    TrackInfo track_;
    std::u16string typeName_;
    std::u16string typeExtensions_;
    SourceTypeInfo typeInfo_;
    std::uint32_t current_ = 0;
    std::uint32_t rangeStart_ = 0;
    std::uint32_t total_ = 0;
    std::uint32_t rangeLast_ = UINT32_MAX;  // the last word to play, inclusive
    std::uint32_t remaining_ = 0;
    std::size_t granularity_ = 0;
};

// A plug-in's result code as a source result code.
constexpr SourceResult TranslatePluginCode(std::int32_t code)
{
    switch (code) {
        case kPluginOk:
            return SourceResult::Ok;
        case kPluginBadArgument:
            return SourceResult::BadArgument;
        case kPluginCannotOpen:
            return SourceResult::CannotOpen;
        case kPluginNoMemory:
            return SourceResult::NoMemory;
        case kPluginTooLarge:
            return SourceResult::TooLarge;
        case -1000:
            return SourceResult::WrongState;
        default:
            return SourceResult::BadFormat;
    }
}

}  // namespace velmar
