#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "output/CAsioWrapperImpl.h"
#include "output/IAsioDriver.h"

namespace velmar {

// The process's output device state: the bridge binding, whether the current
// device is a bridge device, and the current built-in driver. Callers hold it
// by a shared pointer for the length of a call.
class CAsioDeviceHolder {
public:
    explicit CAsioDeviceHolder(const std::filesystem::path& bridgeFolder = ModuleFolder());
    CAsioDeviceHolder(const CAsioDeviceHolder&) = delete;
    CAsioDeviceHolder& operator=(const CAsioDeviceHolder&) = delete;

    // The process-wide holder; nullptr when none exists.
    static std::shared_ptr<CAsioDeviceHolder> Current();
    // Makes the process-wide holder (replacing one that exists) and answers it.
    static std::shared_ptr<CAsioDeviceHolder> Create(
        const std::filesystem::path& bridgeFolder = ModuleFolder());
    // Drops the process-wide holder; calls in progress keep theirs.
    static void Destroy();

    const CAsioWrapperImpl& Bridge() const { return bridge_; }
    bool BridgeInUse() const { return bridgeInUse_.load(); }

    // Forgets the current device, then takes the built-in driver of that name
    // or, when none has it, the bridge endpoint.
    bool LoadByName(std::u16string_view name);
    // The current driver (nullptr when none); the copy keeps it alive for a call.
    std::shared_ptr<IAsioDriver> Driver() const;
    // Releases the current driver.
    void ReleaseDriver();
    std::string DriverName() const;

private:
    CAsioWrapperImpl bridge_;
    std::atomic<bool> bridgeInUse_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<IAsioDriver> driver_;
    std::string driverName_;
};

}  // namespace velmar
