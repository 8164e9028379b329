#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/IAsioDriver.h"

namespace velmar {

// One installed driver: the name the device list shows and the settings store,
// where to find its USB identifiers, and how to make an instance of it.
struct AsioDriverEntry {
    std::string name;   // UTF-8
    int alsaCard = -1;  // ALSA card number of a hardware driver, -1 for none
    std::function<std::shared_ptr<IAsioDriver>()> create;
};

// A family of drivers (the file-capture devices, the ALSA hardware devices).
// Enumerate is called for every listing, so hot-plugged devices appear.
class IAsioDriverProvider {
public:
    virtual ~IAsioDriverProvider() = default;
    virtual void Enumerate(std::vector<AsioDriverEntry>& entries) = 0;
    // The entries that may be named `name`: a family may leave out, without
    // probing them, devices whose names cannot be it. All of them by default.
    virtual void EnumerateFor(const std::string& name, std::vector<AsioDriverEntry>& entries)
    {
        (void)name;
        Enumerate(entries);
    }
};

// The driver list: the built-in providers in their fixed order, then any
// added at run time (test variants). Safe to use from any thread.
class CAsioDriverList {
public:
    // Every driver, in list order. A name listed twice keeps its first entry.
    static std::vector<AsioDriverEntry> Drivers();
    // The drivers that may be named `name`, in list order: Drivers() less
    // those that cannot have that name, which are not probed.
    static std::vector<AsioDriverEntry> DriversFor(const std::string& name);
    // Adds a provider behind the built-in ones; it stays until removed.
    static void AddProvider(std::shared_ptr<IAsioDriverProvider> provider);
    static void RemoveProvider(const std::shared_ptr<IAsioDriverProvider>& provider);
};

// Adds a provider for the lifetime of the object.
class CScopedDriverProvider {
public:
    explicit CScopedDriverProvider(std::shared_ptr<IAsioDriverProvider> provider)
        : provider_(std::move(provider))
    {
        CAsioDriverList::AddProvider(provider_);
    }
    ~CScopedDriverProvider() { CAsioDriverList::RemoveProvider(provider_); }
    CScopedDriverProvider(const CScopedDriverProvider&) = delete;
    CScopedDriverProvider& operator=(const CScopedDriverProvider&) = delete;

private:
    std::shared_ptr<IAsioDriverProvider> provider_;
};

}  // namespace velmar
