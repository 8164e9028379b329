#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/PluginInterface.h"

namespace velmar {

class CModule;
class CMusicDataPlugin;

// What the file dialogs and the About box learn of a loaded plug-in.
struct PluginEntryInfo {
    std::u16string name;
    std::u16string extensions;  // one or more, without dots, separated by commas and/or blanks
    std::u16string version;
};

// A type of the file-open filter: its label and its extension list.
struct FilterType {
    std::u16string label;
    std::u16string extensions;
};

// The table of loaded plug-ins: finds them in the Plugin folder beside the
// program, and finds the plug-in that claims a file's extension. Shared by
// the toolkit's objects; every operation holds the table's lock throughout.
class CPluginCtrl : public std::enable_shared_from_this<CPluginCtrl> {
public:
    CPluginCtrl() = default;
    ~CPluginCtrl();
    CPluginCtrl(const CPluginCtrl&) = delete;
    CPluginCtrl& operator=(const CPluginCtrl&) = delete;

    // Loads the modules of <program folder>/Plugin: 0, or -1 when the
    // program's own folder cannot be had.
    std::int32_t LoadPlugins();
    // The same for a given folder.
    std::int32_t LoadPluginsFrom(const std::filesystem::path& folder);
    // Notes <program folder>/Plugin and loads its modules (and the libraries
    // they link) only when a call first needs the table: a run that plays
    // only built-in types maps none of them. 0, or -1 as LoadPlugins.
    std::int32_t LoadPluginsOnFirstUse();
    // The same for a given folder.
    std::int32_t LoadPluginsFromOnFirstUse(const std::filesystem::path& folder);

    // Whether a plug-in claims the extension (without the dot).
    bool ClaimsExtension(std::u16string_view extension);

    // An initialised instance for the file's extension, or null. Give it back
    // with ReleaseInstance.
    CPlayerPluginIF* FindForPath(std::u16string_view path);
    // The kept instance of an entry or a fresh one; null beyond the table.
    CPlayerPluginIF* InstanceForIndex(std::size_t index);
    // A plug-in source bound to the entry (for the file-dialog filters).
    std::unique_ptr<CMusicDataPlugin> MakeSourceForIndex(std::size_t index);
    // The damage query of the module an instance came from; null when that
    // module has none (older plug-ins) or the instance is none of ours.
    PluginGetDamageFn DamageQueryFor(const CPlayerPluginIF* instance) const;
    // Gives an instance back; kept instances stay with their entry.
    void ReleaseInstance(CPlayerPluginIF* instance);
    // Releases kept instances and frees the modules; the table is empty after.
    void UnloadAll();

    std::size_t Count() const;
    std::vector<PluginEntryInfo> Entries() const;

    // "All" label|*.a;*.b;...|label|*.a;...||: first the built-in types, then
    // every plug-in labelled by its extension text.
    std::u16string OpenFileFilter(std::u16string_view allLabel,
                                  std::span<const FilterType> builtIn) const;

private:
    struct Entry {
        CPlayerPluginIF* kept = nullptr;
        PluginMakeInstanceFn make = nullptr;
        PluginReleaseInstanceFn release = nullptr;
        PluginGetDamageFn damage = nullptr;
        std::shared_ptr<CModule> module;
        PluginEntryInfo info;
    };
    // Where a handed-out instance came from: it goes back through its own
    // module, which stays loaded until then even when its entry is gone.
    struct Origin {
        PluginReleaseInstanceFn release = nullptr;
        PluginGetDamageFn damage = nullptr;
        std::shared_ptr<CModule> module;
    };

    static CPlayerPluginIF* MakeInitialised(PluginMakeInstanceFn make,
                                            PluginReleaseInstanceFn release);
    CPlayerPluginIF* HandOut(const Entry& entry);
    void LoadOne(const std::filesystem::path& path);
    // Runs a noted first-use load; the lock is held.
    void LoadDeferred() const;
    static void ReleaseKept(Entry& entry);

    mutable std::recursive_mutex lock_;
    std::filesystem::path deferredFolder_;
    mutable bool deferred_ = false;
    std::vector<Entry> entries_;
    std::map<CPlayerPluginIF*, Origin> handedOut_;
};

// Splits an extension list at "|", "," and blanks; empty pieces are dropped.
std::vector<std::u16string_view> SplitExtensions(std::u16string_view list);

}  // namespace velmar
