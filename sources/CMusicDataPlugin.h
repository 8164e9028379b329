#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/PluginResult.h"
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
    bool firstBlock_ = true;  // the next block starts a range
};

// The boundary's codes and the host's names for them are the same numbers.
static_assert(PluginResultOf(kPluginOk) == PluginResult::Ok);
static_assert(PluginResultOf(kPluginFailed) == PluginResult::Failed);
static_assert(PluginResultOf(kPluginBadArgument) == PluginResult::BadArgument);
static_assert(PluginResultOf(kPluginCannotOpen) == PluginResult::CannotOpen);
static_assert(PluginResultOf(kPluginNoMemory) == PluginResult::NoMemory);
static_assert(PluginResultOf(kPluginNotInitialised) == PluginResult::NotInitialised);
static_assert(PluginResultOf(kPluginTooLarge) == PluginResult::TooLarge);

// A plug-in's result as a source result; a number that names no result is a
// file the plug-in could not read.
constexpr SourceResult TranslatePluginCode(PluginResult result)
{
    switch (result) {
        case PluginResult::Ok:
            return SourceResult::Ok;
        case PluginResult::BadArgument:
            return SourceResult::BadArgument;
        case PluginResult::CannotOpen:
            return SourceResult::CannotOpen;
        case PluginResult::NoMemory:
            return SourceResult::NoMemory;
        case PluginResult::TooLarge:
            return SourceResult::TooLarge;
        case PluginResult::OutOfSequence:
            return SourceResult::WrongState;
        case PluginResult::Failed:
        case PluginResult::NotInitialised:
            return SourceResult::BadFormat;
    }
    return SourceResult::BadFormat;
}

}  // namespace velmar
