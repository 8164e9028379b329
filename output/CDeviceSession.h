#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/AsioTypes.h"
#include "output/CAsioOutputDevice.h"
#include "platform/CCriticalSection.h"

namespace velmar {

// The renderer's hold on the output device: opening it for a rate and a
// transport (again when either changes), the callback record the driver
// calls, the silence a start begins with, and the close. Open and Close run
// on the player's thread. The open state is read and changed under the
// renderer lock handed in; the driver's callbacks reach the host only while
// this session is bound (from its first open to its destruction).
class CDeviceSession {
public:
    // What the driver's calls reach.
    class Host {
    public:
        // The driver's real-time thread: fill the half with that index.
        virtual void OnBufferSwitch(AsioLong index) = 0;
        // The driver's own thread, never inside a buffer switch.
        virtual AsioLong OnNextHalfReady(AsioLong value, const VelmarDataWaiter* waiter) = 0;
        // Any driver thread: the device asks to be reset (it is gone).
        virtual void OnDeviceReset() = 0;

    protected:
        ~Host() = default;
    };

    CDeviceSession(Host& host, CCriticalSection& lock);
    ~CDeviceSession();
    CDeviceSession(const CDeviceSession&) = delete;
    CDeviceSession& operator=(const CDeviceSession&) = delete;

    // Opens the device of that name (closing what was open); answers
    // CAsioOutputDevice::Open's result. transport: 1 DSD Native, 0 PCM, -1 the last.
    int Reopen(int transport, std::u16string_view name, double rate, std::int32_t bufferMs);
    // Marks the device closed, then closes it when it was open (or always).
    void Close(bool always = false);
    // Whether the named device, or the open one, is a bridge device.
    bool IsBridge(std::u16string_view name);
    // Under the lock: the silence every data channel begins with, up to the
    // first channel that the slot does not use.
    void PrefillLocked(std::uint8_t silence,
                       const std::array<bool, CAsioOutputDevice::kMaxChannels>& active);

    // Under the lock.
    bool IsOpenLocked() const { return open_; }
    double OpenRateLocked() const { return openRate_; }
    bool OpenNativeLocked() const { return openNative_; }
    // A start that failed: the next one opens anew.
    void ForgetRateLocked() { openRate_ = 0; }

    // The device's figures: stable while it is open.
    CAsioOutputDevice& Device() { return device_; }
    // Output channels of the last open; any thread.
    int Outputs() const { return outputs_.load(); }

private:
    static AsioLong HostMessageThunk(AsioLong selector, AsioLong value, void* message, double* opt);
    static void BufferSwitchThunk(AsioLong index, ASIOBool directProcess);
    static ASIOTime* BufferSwitchTimeInfoThunk(ASIOTime* params, AsioLong index,
                                               ASIOBool directProcess);

    Host& host_;
    CCriticalSection& lock_;
    ASIOCallbacks callbacks_{};
    CAsioOutputDevice device_;
    bool open_ = false;        // under lock_
    double openRate_ = -1;     // under lock_: 0 after a close, -1 before the first open
    bool openNative_ = false;  // under lock_
    std::atomic<int> outputs_{0};
};

}  // namespace velmar
