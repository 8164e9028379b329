#include "sources/CPluginCtrl.h"

#include <algorithm>
#include <string_view>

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
    buffer[kTextChars - 1] = u'\0';
    return buffer;
}

// The whole name matches ^[^/]+\.ppi$: only the lower-case extension qualifies.
bool IsPluginFileName(std::string_view name)
{
    constexpr std::string_view kSuffix = ".ppi";
    return name.size() > kSuffix.size() && name.ends_with(kSuffix) &&
           name.find('/') == std::string_view::npos;
}

}  // namespace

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

void CPluginCtrl::LoadDeferred() const
{
    if (!deferred_)
        return;
    deferred_ = false;
    // Every table is made non-const (held by shared pointers to mutable
    // objects); the const readers only complete a load they were asked to do.
    const_cast<CPluginCtrl*>(this)->LoadPluginsFrom(deferredFolder_);
}

bool CPluginCtrl::ClaimsExtension(std::u16string_view extension)
{
    if (extension.empty())
        return false;
    std::lock_guard guard(lock_);
    LoadDeferred();
    for (const Entry& entry : entries_) {
        for (std::u16string_view token : SplitExtensions(entry.info.extensions)) {
            if (EqualsNoCase(token, extension))
                return true;
        }
    }
    return false;
}

std::int32_t CPluginCtrl::LoadPluginsFrom(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsPluginFileName(name) && it->is_regular_file(ec))
            names.push_back(name);
    }
    // Directory order is arbitrary on Linux: a sorted order makes "the later one wins" predictable.
    std::sort(names.begin(), names.end());
    std::lock_guard guard(lock_);
    deferred_ = false;  // this load takes the place of a noted one
    for (const std::string& name : names)
        LoadOne(folder / name);
    return 0;
}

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

void CPluginCtrl::LoadOne(const std::filesystem::path& path)
{
    auto module = std::make_shared<CModule>();
    if (!module->Load(path))
        return;
    Entry entry;
    entry.make = reinterpret_cast<PluginMakeInstanceFn>(module->Symbol(kPluginMakeInstanceName));
    entry.release =
        reinterpret_cast<PluginReleaseInstanceFn>(module->Symbol(kPluginReleaseInstanceName));
    entry.damage = reinterpret_cast<PluginGetDamageFn>(module->Symbol(kPluginGetDamageName));
    CPlayerPluginIF* instance = MakeInitialised(entry.make, entry.release);
    if (instance == nullptr)
        return;  // the module is freed with its last reference
    entry.module = std::move(module);
    entry.info.name = ReadText(instance, &CPlayerPluginIF::GetPluginName);
    entry.info.extensions = ReadText(instance, &CPlayerPluginIF::GetExtension);
    entry.info.version = ReadText(instance, &CPlayerPluginIF::GetVersion);
    std::int32_t multi = 0;
    if (PluginResultOf(instance->IsMultiInstance(&multi)) == PluginResult::Ok && multi != 0) {
        entry.release(instance);
        instance = nullptr;
    }
    entry.kept = instance;

    // A later plug-in with the same extension text takes the earlier one's place.
    for (Entry& old : entries_) {
        if (EqualsNoCase(old.info.extensions, entry.info.extensions)) {
            ReleaseKept(old);
            old = std::move(entry);
            return;
        }
    }
    entries_.push_back(std::move(entry));
}

void CPluginCtrl::ReleaseKept(Entry& entry)
{
    if (entry.kept != nullptr && entry.release != nullptr)
        entry.release(entry.kept);
    entry.kept = nullptr;
}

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
    LoadDeferred();
    for (const Entry& entry : entries_) {
        for (std::u16string_view token : SplitExtensions(entry.info.extensions)) {
            if (EqualsNoCase(token, extension))
                return HandOut(entry);
        }
    }
    return nullptr;
}

CPlayerPluginIF* CPluginCtrl::InstanceForIndex(std::size_t index)
{
    std::lock_guard guard(lock_);
    LoadDeferred();
    return index < entries_.size() ? HandOut(entries_[index]) : nullptr;
}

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
    return nullptr;
}

void CPluginCtrl::ReleaseInstance(CPlayerPluginIF* instance)
{
    if (instance == nullptr)
        return;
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
    deferred_ = false;
    for (Entry& entry : entries_)
        ReleaseKept(entry);
    // Modules with instances still out stay loaded until those come back.
    entries_.clear();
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
