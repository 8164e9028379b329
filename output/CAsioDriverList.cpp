/*
 * Gathers driver entries from a process-wide list of providers and merges them into one list
 * without repeated names. A listing copies the provider pointers under the lock, asks each in turn
 * and filters what they gave. Adding and removing touch just the shared list, so they count from
 * the next listing on.
 */
#include "output/CAsioDriverList.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "output/drivers/alsa/CAlsaDriverProvider.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"

namespace velmar {
namespace {

// The built-in families in list order: the sound cards, then the capture files.
std::vector<std::shared_ptr<IAsioDriverProvider>> BuiltInProviders()
{
    return {std::make_shared<CAlsaDriverProvider>(), std::make_shared<CCaptureDriverProvider>()};
}

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<IAsioDriverProvider>> providers = BuiltInProviders();
};

// Built on the first call with the built-in providers in place, so AddProvider works during static
// initialisation too.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Answers a copy: its shared pointers keep a provider alive through a listing even when
// RemoveProvider runs meanwhile.
std::vector<std::shared_ptr<IAsioDriverProvider>> Providers()
{
    std::lock_guard lock(TheRegistry().mutex);
    return TheRegistry().providers;
}

// A name listed twice keeps its first entry.
std::vector<AsioDriverEntry> Unique(std::vector<AsioDriverEntry> all)
{
    std::vector<AsioDriverEntry> unique;
    std::set<std::string> seen;
    for (auto& entry : all) {
        // The name is inserted last, so an entry without create does not claim it and a later
        // usable one still gets in.
        if (entry.name.empty() || !entry.create || !seen.insert(entry.name).second)
            continue;
        unique.push_back(std::move(entry));
    }
    return unique;
}

}  // namespace

std::vector<AsioDriverEntry> CAsioDriverList::Drivers()
{
    // Providers may take time (device probing): they run without the lock.
    std::vector<AsioDriverEntry> all;
    for (const auto& provider : Providers())
        provider->Enumerate(all);
    return Unique(std::move(all));
}

std::vector<AsioDriverEntry> CAsioDriverList::DriversFor(const std::string& name)
{
    std::vector<AsioDriverEntry> all;
    for (const auto& provider : Providers())
        provider->EnumerateFor(name, all);
    return Unique(std::move(all));
}

void CAsioDriverList::AddProvider(std::shared_ptr<IAsioDriverProvider> provider)
{
    if (!provider)
        return;
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().providers.push_back(std::move(provider));
}

// Matches by pointer; a provider added twice loses both places, an unknown one changes nothing.
void CAsioDriverList::RemoveProvider(const std::shared_ptr<IAsioDriverProvider>& provider)
{
    std::lock_guard lock(TheRegistry().mutex);
    auto& providers = TheRegistry().providers;
    providers.erase(std::remove(providers.begin(), providers.end(), provider), providers.end());
}

}  // namespace velmar
