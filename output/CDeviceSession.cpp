/*
 * Ties the process-wide driver callbacks to one renderer host and guards the open state around
 * opening and closing the device. A driver call enters through a static thunk, loads the bound
 * host atomically and is forwarded, or gets a default answer when none is bound. Open and close
 * change the shared flags under the lock but call the device outside it. Prefilling relies on the
 * caller already holding that lock.
 */
#include "output/CDeviceSession.h"

#include <cstring>

#include "output/AsioDevice.h"
#include "output/AsioSampleSize.h"
#include "output/BufferSwitchCopy.h"
#include "output/CAsioWrapperImpl.h"
#include "platform/CSingleLock.h"

namespace velmar {
namespace {

// The driver's callbacks are plain functions without a context: they reach
// the one session bound in the process (the device itself is one per process).
std::atomic<CDeviceSession::Host*> g_boundHost{nullptr};

}  // namespace

CDeviceSession::CDeviceSession(Host& host, CCriticalSection& lock) : host_(host), lock_(lock)
{
    callbacks_.bufferSwitch = &CDeviceSession::BufferSwitchThunk;
    callbacks_.sampleRateDidChange = &AsioHostSampleRateDidChange;
    callbacks_.asioMessage = &CDeviceSession::HostMessageThunk;
    callbacks_.bufferSwitchTimeInfo = &CDeviceSession::BufferSwitchTimeInfoThunk;
}

CDeviceSession::~CDeviceSession()
{
    Close();
    // Unbinds only if this host is still the bound one, so a session bound later keeps its
    // callbacks. Closing comes first, while the driver's calls can still reach the host.
    Host* self = &host_;
    g_boundHost.compare_exchange_strong(self, nullptr);
}

AsioLong CDeviceSession::HostMessageThunk(AsioLong selector, AsioLong value, void* message,
                                          double* opt)
{
    if (selector == kAsioSelectorSupported && value == kVelmarNextHalfReady)
        return 1;
    Host* host = g_boundHost.load();
    if (selector == kVelmarNextHalfReady)
        return host ? host->OnNextHalfReady(value, static_cast<const VelmarDataWaiter*>(message))
                    : 1;
    // The host is told first; the value returned to the driver still comes from the general
    // handler below.
    if (selector == kAsioResetRequest && host != nullptr)
        host->OnDeviceReset();
    return AsioHostMessage(selector, value, message, opt);
}

void CDeviceSession::BufferSwitchThunk(AsioLong index, ASIOBool)
{
    // The renderer uses no time record: the plain form needs none.
    if (Host* host = g_boundHost.load())
        host->OnBufferSwitch(index);
}

ASIOTime* CDeviceSession::BufferSwitchTimeInfoThunk(ASIOTime* params, AsioLong index, ASIOBool)
{
    if (Host* host = g_boundHost.load())
        host->OnBufferSwitch(index);
    return params;
}

int CDeviceSession::Reopen(int transport, std::u16string_view name, double rate,
                           std::int32_t bufferMs)
{
    {
        // The buffer switch leaves the device alone from here on.
        CSingleLock<CCriticalSection> guard(lock_);
        open_ = false;
        // A failed open leaves this 0 and the session closed, while the output count keeps its
        // earlier value.
        openRate_ = 0;
    }
    g_boundHost.store(&host_);
    const int result = device_.Open(name, rate, transport, &callbacks_, bufferMs);
    CSingleLock<CCriticalSection> guard(lock_);
    // Asked of the device, since the argument may be -1 for the last transport.
    openNative_ = device_.Transport() == 1;
    if (result == CAsioOutputDevice::kOpened) {
        open_ = true;
        openRate_ = device_.OpenRate();
        outputs_.store(device_.OutputChannels());
    }
    return result;
}

void CDeviceSession::Close(bool always)
{
    bool wasOpen;
    {
        CSingleLock<CCriticalSection> guard(lock_);
        // Read and cleared in one hold of the lock, so a repeated close finds false and skips the
        // device unless forced.
        wasOpen = open_;
        open_ = false;
        openRate_ = 0;
    }
    if (wasOpen || always)
        device_.Close();
}

bool CDeviceSession::IsBridge(std::u16string_view name)
{
    if (name.starts_with(CAsioWrapperImpl::kDevicePrefix))
        return true;
    CSingleLock<CCriticalSection> guard(lock_);
    return open_ && ASIOBridgeInUse();
}

void CDeviceSession::PrefillLocked(std::uint8_t silence,
                                   const std::array<bool, CAsioOutputDevice::kMaxChannels>& active)
{
    if (!open_)
        return;
    const auto frames = static_cast<std::size_t>(device_.BufferFrames());
    for (int c = 0; c < device_.OutputChannels(); ++c) {
        const ASIOSampleType type = device_.ChannelInfo(c).type;
        const bool data = CarriesData(type);
        // With data channels active as yes, no, yes, only channel 0 is filled. Channels that carry
        // no data skip this test and get zeros, if they come before the stop.
        if (data && !active[std::size_t(c)])
            break;
        const std::size_t bytes = AsioBufferHalfBytes(type, frames);
        for (void* half : device_.BufferInfo(c).buffers) {
            if (half != nullptr && bytes > 0)
                std::memset(half, data ? silence : 0, bytes);
        }
    }
}

}  // namespace velmar
