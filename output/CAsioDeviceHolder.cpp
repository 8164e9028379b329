/*
 * Keeps the process's current device holder and, inside it, the loaded device: a built-in driver
 * or a bridge endpoint. Current and Driver hand out shared copies, so a replaced holder or driver
 * lives on until its last user lets go. One mutex guards the holder slot, another the driver with
 * its name.
 */
#include "output/CAsioDeviceHolder.h"

#include "output/CAsioDriverList.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

struct HolderSlot {
    std::mutex mutex;
    std::shared_ptr<CAsioDeviceHolder> holder;
};

// A function-local static is built at the first call, and C++ makes that safe between threads.
HolderSlot& Slot()
{
    static HolderSlot slot;
    return slot;
}

}  // namespace

CAsioDeviceHolder::CAsioDeviceHolder(const std::filesystem::path& bridgeFolder)
    : bridge_(bridgeFolder)
{
}

std::shared_ptr<CAsioDeviceHolder> CAsioDeviceHolder::Current()
{
    std::lock_guard lock(Slot().mutex);
    return Slot().holder;
}

std::shared_ptr<CAsioDeviceHolder> CAsioDeviceHolder::Create(
    const std::filesystem::path& bridgeFolder)
{
    auto holder = std::make_shared<CAsioDeviceHolder>(bridgeFolder);
    std::shared_ptr<CAsioDeviceHolder> old;
    {
        std::lock_guard lock(Slot().mutex);
        old = std::move(Slot().holder);
        Slot().holder = holder;
    }
    return holder;  // the old one goes away here, outside the lock
}

void CAsioDeviceHolder::Destroy()
{
    std::shared_ptr<CAsioDeviceHolder> old;
    {
        std::lock_guard lock(Slot().mutex);
        old = std::move(Slot().holder);
    }
}

bool CAsioDeviceHolder::LoadByName(std::u16string_view name)
{
    // Dropped before the name is checked, so an empty or failed load leaves no device instead of
    // the previous one.
    ReleaseDriver();
    bridgeInUse_.store(false);
    if (name.empty())
        return false;
    const std::string utf8 = Utf16ToUtf8(name);
    for (const AsioDriverEntry& entry : CAsioDriverList::DriversFor(utf8)) {
        if (entry.name != utf8)
            continue;
        std::shared_ptr<IAsioDriver> driver = entry.create();
        // A matching built-in name settles the choice: when create gives null, the bridge is not
        // tried.
        if (!driver)
            return false;
        std::lock_guard lock(mutex_);
        driver_ = std::move(driver);
        driverName_ = entry.name;
        return true;
    }
    if (!bridge_.SelectByName(name))
        return false;
    // Set after the selection succeeds, so a refused name leaves it false.
    bridgeInUse_.store(true);
    return true;
}

std::shared_ptr<IAsioDriver> CAsioDeviceHolder::Driver() const
{
    std::lock_guard lock(mutex_);
    return driver_;
}

void CAsioDeviceHolder::ReleaseDriver()
{
    std::shared_ptr<IAsioDriver> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(driver_);
        // Cleared under the same lock as the driver, so no reader finds a name without its driver.
        driverName_.clear();
    }
    // A driver's end may wait for its thread: never under the lock.
}

std::string CAsioDeviceHolder::DriverName() const
{
    std::lock_guard lock(mutex_);
    return driverName_;
}

}  // namespace velmar
