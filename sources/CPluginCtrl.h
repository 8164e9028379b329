#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PathParts.h"
#include "plugins/PluginInterface.h"
#include "sources/PluginIndex.h"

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
    // The module's entry, or nullopt when it does not load or makes no plug-in.
    static std::optional<Entry> LoadEntry(const std::filesystem::path& path);
    // Into the table in load order: a later plug-in with the same extension
    // text takes the earlier one's place.
    void Place(Entry entry);
    // Loads the folder's modules in name order into the table; what each
    // module gave (its extension text, or nothing when it is not usable) in
    // learnt. The lock is held.
    void LoadFolder(const std::filesystem::path& folder, std::vector<PluginIndexModule>* modules,
                    std::map<std::string, std::optional<std::u16string>>* learnt);
    // Runs a noted first-use load and keeps the index; the lock is held.
    void LoadDeferred() const;
    // While the first-use load is pending: the kept index of the folder when
    // it still says what the folder holds, else null. The lock is held.
    const PluginIndex* PendingIndex();
    // The entry the whole table would give the extension to, loading only
    // its module; null when the index is wrong about it (then given up) or
    // names none (then *none is set). The lock is held.
    Entry* IndexedEntryFor(std::u16string_view extension, bool* none);
    void WriteIndex(const std::filesystem::path& folder,
                    const std::vector<PluginIndexModule>& modules,
                    const std::map<std::string, std::optional<std::u16string>>& learnt);
    static void ReleaseKept(Entry& entry);

    mutable std::recursive_mutex lock_;
    std::filesystem::path deferredFolder_;
    mutable bool deferred_ = false;
    std::vector<Entry> entries_;
    std::map<CPlayerPluginIF*, Origin> handedOut_;
    // Modules loaded on their own before the whole table, by file name.
    std::map<std::string, Entry> early_;
    bool indexRead_ = false;
    std::optional<PluginIndex> index_;
    std::string indexText_;  // the file's text as read, so an unchanged index is not rewritten
};

// Splits an extension list at "|", "," and blanks; empty pieces are dropped.
std::vector<std::u16string_view> SplitExtensions(std::u16string_view list);
// Whether the list names the extension, in any case.
bool ListHoldsExtension(std::u16string_view list, std::u16string_view extension);
// A module file's name: ^[^/]+\.ppi$, only the lower-case extension.
bool IsPluginFileName(std::string_view name);

// Where in the table a plug-in of this extension text goes: the place of the
// one with the same text (in any case), which it takes over, or the end.
template <class T, class TextOf>
std::size_t SameExtensionsAt(const std::vector<T>& table, std::u16string_view extensions,
                             TextOf textOf)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (EqualsNoCase(textOf(table[i]), extensions))
            return i;
    }
    return table.size();
}

}  // namespace velmar
