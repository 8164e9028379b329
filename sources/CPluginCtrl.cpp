/*
 * Loads plug-in modules from a folder into a table and hands out their instances by file extension
 * or by place. A load runs at once or is only noted; a noted one first lets a stored index pick
 * the single module to load, and turns to the whole folder when the index cannot answer or proves
 * wrong. Modules loaded singly wait in their own map until the whole load moves them into the
 * table. Instances made for callers are recorded with their module, so they can outlive the table
 * entry. One lock guards this state, and the private loading helpers expect it to be held.
 */
#include "sources/CPluginCtrl.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/AppFolders.h"
#include "platform/CModule.h"
#include "platform/PathParts.h"
#include "sources/CMusicDataPlugin.h"

namespace velmar {

namespace {

// Texts are read through buffers of 100 characters, 99 of them offered.
constexpr std::int32_t kTextChars = 100;

std::u16string ReadText(CPlayerPluginIF* instance,
                        std::int32_t (CPlayerPluginIF::*get)(char16_t*, std::int32_t))
{
    char16_t buffer[kTextChars] = {};
    if (PluginResultOf((instance->*get)(buffer, kTextChars - 1)) != PluginResult::Ok)
        return {};
    // Ends the text whatever the plug-in wrote: 99 characters without a terminator still give a
    // proper string.
    buffer[kTextChars - 1] = u'\0';
    return buffer;
}

// Larger than any index of a real folder; a bigger file is not read.
constexpr std::uintmax_t kMaxIndexBytes = 1 << 20;

// A missing, oversized or unreadable file gives the same empty text as an empty one; callers
// cannot tell these apart.
std::string ReadIndexText(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxIndexBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
        return {};
    return text;
}

}  // namespace

// The size test is strict, so ".ppi" alone (4 characters) is refused while "a.ppi" (5) passes.
bool IsPluginFileName(std::string_view name)
{
    constexpr std::string_view kSuffix = ".ppi";
    return name.size() > kSuffix.size() && name.ends_with(kSuffix) &&
           name.find('/') == std::string_view::npos;
}

// Compares whole pieces, so "mp" is not found in a list holding "mp3".
bool ListHoldsExtension(std::u16string_view list, std::u16string_view extension)
{
    for (std::u16string_view token : SplitExtensions(list)) {
        if (EqualsNoCase(token, extension))
            return true;
    }
    return false;
}

// The pieces are views into the list's own characters, so the text behind it must outlive them.
// For "mp3, ogg" the cuts fall at 3 and 4: "mp3" is kept, the empty piece between comma and blank
// is dropped, and "ogg" runs to the end.
std::vector<std::u16string_view> SplitExtensions(std::u16string_view list)
{
    std::vector<std::u16string_view> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find_first_of(u"|, ", start);
        const std::size_t stop = end == std::u16string_view::npos ? list.size() : end;
        if (stop > start)
            out.push_back(list.substr(start, stop - start));
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

CPluginCtrl::~CPluginCtrl()
{
    // Leaves handedOut_ alone; its entries still hold their modules, so the release functions
    // called below are mapped until the members are destroyed.
    UnloadAll();
    // Instances nobody gave back go before their modules do.
    for (auto& [instance, origin] : handedOut_)
        origin.release(instance);
}

std::int32_t CPluginCtrl::LoadPlugins()
{
    const std::filesystem::path folder = ModuleFolder();
    if (folder.empty())
        return -1;
    return LoadPluginsFrom(folder / "Plugin");
}

std::int32_t CPluginCtrl::LoadPluginsOnFirstUse()
{
    const std::filesystem::path folder = ModuleFolder();
    if (folder.empty())
        return -1;
    return LoadPluginsFromOnFirstUse(folder / "Plugin");
}

std::int32_t CPluginCtrl::LoadPluginsFromOnFirstUse(const std::filesystem::path& folder)
{
    std::lock_guard guard(lock_);
    deferredFolder_ = folder;
    deferred_ = true;
    return 0;
}

// Const so that Count and Entries can complete a noted load. LoadFolder clears deferred_, which
// makes later calls return at once.
void CPluginCtrl::LoadDeferred() const
{
    if (!deferred_)
        return;
    // Every table is made non-const (held by shared pointers to mutable
    // objects); the const readers only complete a load they were asked to do.
    auto* self = const_cast<CPluginCtrl*>(this);
    std::vector<PluginIndexModule> modules;
    std::map<std::string, std::optional<std::u16string>> learnt;
    self->LoadFolder(deferredFolder_, &modules, &learnt);
    self->WriteIndex(deferredFolder_, modules, learnt);
}

bool CPluginCtrl::ClaimsExtension(std::u16string_view extension)
{
    if (extension.empty())
        return false;
    std::lock_guard guard(lock_);
    // A matching index answers yes or no without opening a module; without one the whole folder is
    // loaded and the table searched.
    if (deferred_) {
        if (const PluginIndex* index = PendingIndex())
            return IndexedModuleFor(*index, extension).has_value();
    }
    LoadDeferred();
    for (const Entry& entry : entries_) {
        if (ListHoldsExtension(entry.info.extensions, extension))
            return true;
    }
    return false;
}

// Adds to the table without emptying it first, and replaces a noted load. What the modules gave is
// dropped here: the index is written after a noted load only.
std::int32_t CPluginCtrl::LoadPluginsFrom(const std::filesystem::path& folder)
{
    std::lock_guard guard(lock_);
    std::vector<PluginIndexModule> modules;
    std::map<std::string, std::optional<std::u16string>> learnt;
    LoadFolder(folder, &modules, &learnt);
    return 0;
}

void CPluginCtrl::LoadFolder(const std::filesystem::path& folder,
                             std::vector<PluginIndexModule>* modules,
                             std::map<std::string, std::optional<std::u16string>>* learnt)
{
    *modules = ScanPluginFolder(folder).value_or(std::vector<PluginIndexModule>{});
    // Must be worked out before deferred_ is cleared. Modules loaded singly came from the noted
    // folder, so they may stand in for files of that folder and no other, even where names agree.
    const bool fromPending = deferred_ && folder == deferredFolder_;
    deferred_ = false;  // this load takes the place of a noted one
    for (const PluginIndexModule& module : *modules) {
        std::optional<Entry> entry;
        // A module loaded on its own already is the same module: taken as it is.
        if (const auto early = early_.find(module.name); fromPending && early != early_.end()) {
            // Moving the entry keeps its kept instance, so a pointer already given to a caller
            // stays valid and the module is not loaded twice.
            entry = std::move(early->second);
            early_.erase(early);
        } else {
            entry = LoadEntry(folder / module.name);
        }
        (*learnt)[module.name] =
            entry ? std::optional<std::u16string>(entry->info.extensions) : std::nullopt;
        // Comes after the extension text was copied into learnt, since Place takes the entry's
        // contents away.
        if (entry)
            Place(std::move(*entry));
    }
}

const PluginIndex* CPluginCtrl::PendingIndex()
{
    if (!indexRead_) {
        // Set before the attempt, so a missing or outdated index is not read and the folder not
        // scanned again at each lookup.
        indexRead_ = true;
        indexText_ = ReadIndexText(PluginIndexPath());
        std::optional<PluginIndex> index = ParsePluginIndex(indexText_);
        const std::optional<std::vector<PluginIndexModule>> now = ScanPluginFolder(deferredFolder_);
        if (index && now && IndexMatches(*index, deferredFolder_, *now))
            index_ = std::move(index);
    }
    return index_ ? &*index_ : nullptr;
}

// Null has two meanings: with *none set, the index says no plug-in takes the extension and the
// search is over; with it clear, the caller has to load the whole folder.
CPluginCtrl::Entry* CPluginCtrl::IndexedEntryFor(std::u16string_view extension, bool* none)
{
    *none = false;
    const PluginIndex* index = PendingIndex();
    if (index == nullptr)
        return nullptr;
    const std::optional<std::string> name = IndexedModuleFor(*index, extension);
    if (!name) {
        *none = true;
        return nullptr;
    }
    if (const auto early = early_.find(*name); early != early_.end())
        return &early->second;
    const auto indexed = std::find_if(index->modules.begin(), index->modules.end(),
                                      [&](const PluginIndexModule& m) { return m.name == *name; });
    std::optional<Entry> entry = LoadEntry(deferredFolder_ / *name);
    // The module itself has the last word: its extension text must equal the indexed one exactly,
    // or the index is not believed.
    const bool asIndexed = entry && entry->info.extensions == indexed->extensions;
    // Kept even when the index was wrong, so the whole load that follows takes this entry instead
    // of loading the module again.
    Entry* kept = entry ? &early_.emplace(*name, std::move(*entry)).first->second : nullptr;
    if (!asIndexed) {
        index_.reset();  // wrong about this module: the whole table decides
        return nullptr;
    }
    return kept;
}

void CPluginCtrl::WriteIndex(const std::filesystem::path& folder,
                             const std::vector<PluginIndexModule>& modules,
                             const std::map<std::string, std::optional<std::u16string>>& learnt)
{
    PluginIndex index;
    index.folder = folder.string();
    for (PluginIndexModule module : modules) {
        const auto it = learnt.find(module.name);
        // A module that gave no plug-in is still listed, marked unusable, so the index covers the
        // whole folder as scanned.
        module.usable = it != learnt.end() && it->second.has_value();
        if (module.usable)
            module.extensions = *it->second;
        index.modules.push_back(std::move(module));
    }
    std::string text = FormatPluginIndex(index);
    // A lookup may have read the file already; if none did, it is read now so that an equal text
    // is not written again.
    if (!indexRead_) {
        indexRead_ = true;
        indexText_ = ReadIndexText(PluginIndexPath());
    }
    if (text == indexText_)
        return;
    // Written whole under another name first: a run reading it meanwhile
    // sees the old index or the new one. Failing to keep it costs only time.
    const std::filesystem::path path = PluginIndexPath();
    if (!EnsureFolder(path.parent_path()))
        return;
    // The process id keeps two running programs from writing the same temporary file, and staying
    // in the same folder lets the rename replace the index in one step.
    const std::filesystem::path temporary =
        path.string() + "." + std::to_string(::getpid()) + ".new";
    std::error_code ec;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) {
            out.close();
            std::filesystem::remove(temporary, ec);
            return;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        std::filesystem::remove(temporary, ec);
    else
        indexText_ = std::move(text);
}

// Only NotInitialised counts as failure; an instance whose Init gives another result is accepted.
// A module lacking either function yields null here.
CPlayerPluginIF* CPluginCtrl::MakeInitialised(PluginMakeInstanceFn make,
                                              PluginReleaseInstanceFn release)
{
    if (make == nullptr || release == nullptr)
        return nullptr;
    CPlayerPluginIF* instance = make();
    if (instance != nullptr &&
        PluginResultOf(instance->Init(&kPluginInterfaceId)) == PluginResult::NotInitialised) {
        release(instance);
        instance = nullptr;
    }
    return instance;
}

std::optional<CPluginCtrl::Entry> CPluginCtrl::LoadEntry(const std::filesystem::path& path)
{
    auto module = std::make_shared<CModule>();
    if (!module->Load(path))
        return std::nullopt;
    Entry entry;
    entry.make = reinterpret_cast<PluginMakeInstanceFn>(module->Symbol(kPluginMakeInstanceName));
    entry.release =
        reinterpret_cast<PluginReleaseInstanceFn>(module->Symbol(kPluginReleaseInstanceName));
    // May be null without refusing the module; make and release are checked by MakeInitialised.
    entry.damage = reinterpret_cast<PluginGetDamageFn>(module->Symbol(kPluginGetDamageName));
    CPlayerPluginIF* instance = MakeInitialised(entry.make, entry.release);
    if (instance == nullptr)
        return std::nullopt;  // the module is freed with its last reference
    entry.module = std::move(module);
    entry.info.name = ReadText(instance, &CPlayerPluginIF::GetPluginName);
    entry.info.extensions = ReadText(instance, &CPlayerPluginIF::GetExtension);
    entry.info.version = ReadText(instance, &CPlayerPluginIF::GetVersion);
    std::int32_t multi = 0;
    // This first instance served to ask for the texts. A plug-in that allows several gives it back
    // and gets a new one per HandOut; one that does not, or fails to answer, keeps it for sharing.
    if (PluginResultOf(instance->IsMultiInstance(&multi)) == PluginResult::Ok && multi != 0) {
        entry.release(instance);
        instance = nullptr;
    }
    entry.kept = instance;
    return entry;
}

// Compares whole extension texts, not single extensions: "OGG" takes the place of "ogg", but
// "ogg,flac" is appended and the earlier "ogg" entry still wins that lookup.
void CPluginCtrl::Place(Entry entry)
{
    const std::size_t at =
        SameExtensionsAt(entries_, entry.info.extensions,
                         [](const Entry& e) -> std::u16string_view { return e.info.extensions; });
    if (at < entries_.size()) {
        // Has to precede the assignment, which may drop the last reference to the module holding
        // the release function.
        ReleaseKept(entries_[at]);
        entries_[at] = std::move(entry);
    } else {
        entries_.push_back(std::move(entry));
    }
}

void CPluginCtrl::ReleaseKept(Entry& entry)
{
    if (entry.kept != nullptr && entry.release != nullptr)
        entry.release(entry.kept);
    entry.kept = nullptr;
}

// A kept instance is shared by its callers and not recorded, which is how ReleaseInstance knows to
// leave it alone. A fresh one is recorded with its module.
CPlayerPluginIF* CPluginCtrl::HandOut(const Entry& entry)
{
    if (entry.kept != nullptr)
        return entry.kept;
    CPlayerPluginIF* instance = MakeInitialised(entry.make, entry.release);
    if (instance != nullptr)
        handedOut_[instance] = Origin{entry.release, entry.damage, entry.module};
    return instance;
}

CPlayerPluginIF* CPluginCtrl::FindForPath(std::u16string_view path)
{
    const std::u16string_view extension = PathExtension(path);
    if (extension.empty())
        return nullptr;
    std::lock_guard guard(lock_);
    if (deferred_) {
        bool none = false;
        if (Entry* entry = IndexedEntryFor(extension, &none))
            return HandOut(*entry);
        if (none)
            return nullptr;
    }
    LoadDeferred();
    for (const Entry& entry : entries_) {
        if (ListHoldsExtension(entry.info.extensions, extension))
            return HandOut(entry);
    }
    return nullptr;
}

// Places count in the whole table, so a noted load is completed first.
CPlayerPluginIF* CPluginCtrl::InstanceForIndex(std::size_t index)
{
    std::lock_guard guard(lock_);
    LoadDeferred();
    return index < entries_.size() ? HandOut(entries_[index]) : nullptr;
}

// Needs the table to be owned by a shared_ptr, as shared_from_this throws otherwise.
std::unique_ptr<CMusicDataPlugin> CPluginCtrl::MakeSourceForIndex(std::size_t index)
{
    return CMusicDataPlugin::ForIndex(shared_from_this(), index);
}

PluginGetDamageFn CPluginCtrl::DamageQueryFor(const CPlayerPluginIF* instance) const
{
    std::lock_guard guard(lock_);
    const auto it = handedOut_.find(const_cast<CPlayerPluginIF*>(instance));
    if (it != handedOut_.end())
        return it->second.damage;
    for (const Entry& entry : entries_) {
        if (entry.kept == instance)
            return entry.damage;
    }
    // While a load is still noted, a kept instance may belong to a module loaded singly.
    for (const auto& [name, entry] : early_) {
        if (entry.kept == instance)
            return entry.damage;
    }
    return nullptr;
}

void CPluginCtrl::ReleaseInstance(CPlayerPluginIF* instance)
{
    if (instance == nullptr)
        return;
    // Takes over the module reference, so the module stays mapped through the release call, which
    // runs after the lock is let go.
    Origin origin;
    {
        std::lock_guard guard(lock_);
        const auto it = handedOut_.find(instance);
        if (it == handedOut_.end())
            return;  // a kept instance, or none of ours
        origin = std::move(it->second);
        handedOut_.erase(it);
    }
    origin.release(instance);
}

void CPluginCtrl::UnloadAll()
{
    std::lock_guard guard(lock_);
    // Drops a noted load too; otherwise the next Count would fill the table again.
    deferred_ = false;
    for (Entry& entry : entries_)
        ReleaseKept(entry);
    for (auto& [name, entry] : early_)
        ReleaseKept(entry);
    // Modules with instances still out stay loaded until those come back.
    entries_.clear();
    early_.clear();
    // Lets a later noted load read the index afresh.
    indexRead_ = false;
    index_.reset();
    indexText_.clear();
}

std::size_t CPluginCtrl::Count() const
{
    std::lock_guard guard(lock_);
    LoadDeferred();
    return entries_.size();
}

std::vector<PluginEntryInfo> CPluginCtrl::Entries() const
{
    std::lock_guard guard(lock_);
    LoadDeferred();
    std::vector<PluginEntryInfo> out;
    for (const Entry& entry : entries_)
        out.push_back(entry.info);
    return out;
}

// With "All", a built-in "Wave"/"wav" and a plug-in "ogg,oga" the result is
// All|*.wav;*.ogg;*.oga;|Wave|*.wav;|ogg,oga|*.ogg;*.oga;||.
std::u16string CPluginCtrl::OpenFileFilter(std::u16string_view allLabel,
                                           std::span<const FilterType> builtIn) const
{
    std::vector<FilterType> types(builtIn.begin(), builtIn.end());
    for (const PluginEntryInfo& info : Entries())
        types.push_back({info.extensions, info.extensions});
    auto patterns = [](std::u16string_view extensions) {
        std::u16string out;
        for (std::u16string_view e : SplitExtensions(extensions)) {
            out += u"*.";
            out += e;
            out += u";";
        }
        return out;
    };
    std::u16string filter(allLabel);
    filter += u"|";
    for (const FilterType& t : types)
        filter += patterns(t.extensions);
    for (const FilterType& t : types) {
        filter += u"|";
        filter += t.label;
        filter += u"|";
        filter += patterns(t.extensions);
    }
    filter += u"||";
    return filter;
}

}  // namespace velmar
