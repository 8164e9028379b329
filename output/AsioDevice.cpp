/*
 * Offers the ASIO calls as free functions and routes each to whatever the current device holder
 * has: a bridge library's function table or a loaded driver object. Most calls go through
 * Dispatch, which looks the holder up anew every time, so they follow a change of device without
 * being told. Init, exit and the error text differ between the two kinds and choose for
 * themselves. A driver is loaded by name first, then initialised, and a refused init or an exit
 * releases it again. The last functions are the host's answers to messages from the driver.
 */
#include "output/AsioDevice.h"

#include <array>
#include <cstring>
#include <memory>

#include "output/CAsioDeviceHolder.h"

namespace velmar {
namespace {

// Runs the bridge's function when the current device is a bridge device, the
// driver's method otherwise.
template <class BridgeCall, class DriverCall>
ASIOError Dispatch(BridgeCall&& bridgeCall, DriverCall&& driverCall)
{
    // The local shared pointers keep the holder, and below the driver, alive until the call
    // returns, even if another thread releases them meanwhile.
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    // The two failures differ: ASE_InvalidMode means no holder at all, ASE_NotPresent a holder
    // without a loaded driver.
    if (!holder)
        return ASE_InvalidMode;
    if (holder->BridgeInUse())
        return bridgeCall(holder->Bridge().Fn());
    const std::shared_ptr<IAsioDriver> driver = holder->Driver();
    if (!driver)
        return ASE_NotPresent;
    return driverCall(*driver);
}

// A bridge function, or ASE_NotPresent when the library lacks it.
template <class Fn, class... Args>
ASIOError CallBridge(Fn fn, Args... args)
{
    // The arguments are passed by value, so output parameters have to be pointers, as they are in
    // the calls below.
    return fn == nullptr ? ASE_NotPresent : fn(args...);
}

void SetText(char* field, std::size_t size, const char* text)
{
    // Copies at most size - 1 characters and ends the field itself, because strncpy adds no NUL
    // when the text fills its limit. The size must be at least 1.
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

}  // namespace

bool AsioLoadDriverByName(std::u16string_view name)
{
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    return holder && holder->LoadByName(name);
}

ASIOError ASIOInit(ASIODriverInfo* info)
{
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    // Set before any check, so that the name is readable after each failure; only a driver that
    // accepts init replaces it. With a bridge it stays as it is.
    if (info != nullptr)
        SetText(info->name, sizeof info->name, "No ASIO Driver");
    if (!holder)
        return ASE_InvalidMode;
    void* sysRef = info != nullptr ? info->sysRef : nullptr;
    if (holder->BridgeInUse()) {
        const ASIOError result = CallBridge(holder->Bridge().Fn().Init, sysRef);
        // On a bridge failure the error text is left as the caller passed it in.
        if (result == ASE_OK && info != nullptr)
            SetText(info->errorMessage, sizeof info->errorMessage, "No ASIO Driver Error");
        return result;
    }
    const std::shared_ptr<IAsioDriver> driver = holder->Driver();
    if (!driver)
        return ASE_NotPresent;
    // The driver's init answers with an ASIO boolean, not an error code. Its message has to be
    // fetched before the release below, after which the holder no longer offers the driver.
    if (driver->init(sysRef) == ASIOFalse) {
        if (info != nullptr)
            driver->getErrorMessage(std::span<char, kAsioErrorMessageLength>(info->errorMessage));
        // A refusing driver is made anew by the next load.
        holder->ReleaseDriver();
        return ASE_NotPresent;
    }
    if (info != nullptr) {
        SetText(info->errorMessage, sizeof info->errorMessage, "No ASIO Driver Error");
        driver->getDriverName(std::span<char, kAsioNameLength>(info->name));
        info->driverVersion = driver->getDriverVersion();
    }
    return ASE_OK;
}

ASIOError ASIOExit()
{
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    if (!holder)
        return ASE_InvalidMode;
    // A bridge is only told to exit; the holder's driver is not touched on this path.
    if (holder->BridgeInUse())
        return CallBridge(holder->Bridge().Fn().Exit);
    if (!holder->Driver())
        return ASE_NotPresent;
    // There is no exit call on the driver itself: releasing it is what ends its use, and a new
    // load is needed before the next ASIOInit.
    holder->ReleaseDriver();
    return ASE_OK;
}

ASIOError ASIOStart()
{
    return Dispatch([](const auto& fn) { return CallBridge(fn.Start); },
                    [](IAsioDriver& d) { return d.start(); });
}

ASIOError ASIOStop()
{
    return Dispatch([](const auto& fn) { return CallBridge(fn.Stop); },
                    [](IAsioDriver& d) { return d.stop(); });
}

ASIOError ASIOGetChannels(AsioLong* numInputChannels, AsioLong* numOutputChannels)
{
    // The lambdas capture by reference, which is sound because Dispatch calls one of them before
    // it returns and keeps neither.
    return Dispatch(
        [&](const auto& fn) {
            return CallBridge(fn.GetChannels, numInputChannels, numOutputChannels);
        },
        [&](IAsioDriver& d) { return d.getChannels(numInputChannels, numOutputChannels); });
}

ASIOError ASIOGetLatencies(AsioLong* inputLatency, AsioLong* outputLatency)
{
    return Dispatch(
        [&](const auto& fn) { return CallBridge(fn.GetLatencies, inputLatency, outputLatency); },
        [&](IAsioDriver& d) { return d.getLatencies(inputLatency, outputLatency); });
}

ASIOError ASIOGetBufferSize(AsioLong* minSize, AsioLong* maxSize, AsioLong* preferredSize,
                            AsioLong* granularity)
{
    return Dispatch(
        [&](const auto& fn) {
            return CallBridge(fn.GetBufferSize, minSize, maxSize, preferredSize, granularity);
        },
        [&](IAsioDriver& d) {
            return d.getBufferSize(minSize, maxSize, preferredSize, granularity);
        });
}

ASIOError ASIOCanSampleRate(ASIOSampleRate rate)
{
    return Dispatch([&](const auto& fn) { return CallBridge(fn.CanSampleRate, rate); },
                    [&](IAsioDriver& d) { return d.canSampleRate(rate); });
}

ASIOError ASIOGetSampleRate(ASIOSampleRate* rate)
{
    return Dispatch([&](const auto& fn) { return CallBridge(fn.GetSampleRate, rate); },
                    [&](IAsioDriver& d) { return d.getSampleRate(rate); });
}

ASIOError ASIOSetSampleRate(ASIOSampleRate rate)
{
    return Dispatch([&](const auto& fn) { return CallBridge(fn.SetSampleRate, rate); },
                    [&](IAsioDriver& d) { return d.setSampleRate(rate); });
}

ASIOError ASIOGetClockSources(ASIOClockSource* clocks, AsioLong* numSources)
{
    return Dispatch(
        [&](const auto& fn) { return CallBridge(fn.GetClockSources, clocks, numSources); },
        [&](IAsioDriver& d) { return d.getClockSources(clocks, numSources); });
}

ASIOError ASIOSetClockSource(AsioLong reference)
{
    return Dispatch([&](const auto& fn) { return CallBridge(fn.SetClockSource, reference); },
                    [&](IAsioDriver& d) { return d.setClockSource(reference); });
}

ASIOError ASIOGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp)
{
    return Dispatch(
        [&](const auto& fn) { return CallBridge(fn.GetSamplePosition, position, timeStamp); },
        [&](IAsioDriver& d) { return d.getSamplePosition(position, timeStamp); });
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info)
{
    return Dispatch([&](const auto& fn) { return CallBridge(fn.GetChannelInfo, info); },
                    [&](IAsioDriver& d) { return d.getChannelInfo(info); });
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, AsioLong numChannels, AsioLong bufferSize,
                            ASIOCallbacks* callbacks)
{
    // The result is kept instead of returned at once, as the buffer pointers may need clearing
    // first.
    const ASIOError result = Dispatch(
        [&](const auto& fn) {
            return CallBridge(fn.CreateBuffers, bufferInfos, numChannels, bufferSize, callbacks);
        },
        [&](IAsioDriver& d) {
            return d.createBuffers(bufferInfos, numChannels, bufferSize, callbacks);
        });
    // Without a device no pointer may be left that looks like a buffer.
    if ((result == ASE_NotPresent || result == ASE_InvalidMode) && bufferInfos != nullptr) {
        // This also covers a bridge that lacks CreateBuffers, since CallBridge answers
        // ASE_NotPresent then. After other errors the entries stay as the device left them. A
        // count of zero or less clears nothing.
        for (AsioLong i = 0; i < numChannels; ++i)
            bufferInfos[i].buffers[0] = bufferInfos[i].buffers[1] = nullptr;
    }
    return result;
}

ASIOError ASIODisposeBuffers()
{
    return Dispatch([](const auto& fn) { return CallBridge(fn.DisposeBuffers); },
                    [](IAsioDriver& d) { return d.disposeBuffers(); });
}

ASIOError ASIOControlPanel()
{
    return Dispatch([](const auto& fn) { return CallBridge(fn.ControlPanel); },
                    [](IAsioDriver& d) { return d.controlPanel(); });
}

ASIOError ASIOFuture(AsioLong selector, void* opt)
{
    return Dispatch([&](const auto& fn) { return CallBridge(fn.Future, selector, opt); },
                    [&](IAsioDriver& d) { return d.future(selector, opt); });
}

// Asks the driver for its latest error text. It is empty without a holder or driver, and also with
// a bridge, which is not asked.
std::string ASIODriverErrorMessage()
{
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    if (!holder || holder->BridgeInUse())
        return {};
    const std::shared_ptr<IAsioDriver> driver = holder->Driver();
    if (!driver)
        return {};
    // Zeroed first, so a driver that writes nothing yields an empty string. The conversion on
    // return stops at the first NUL.
    std::array<char, kAsioErrorMessageLength> text{};
    driver->getErrorMessage(text);
    return text.data();
}

ASIOError ASIOOutputReady()
{
    return Dispatch([](const auto& fn) { return CallBridge(fn.OutputReady); },
                    [](IAsioDriver& d) { return d.outputReady(); });
}

ASIOError AsioDirectOutputReady::operator()() const
{
    // The bridge function wins when it is set. A default object has neither pointer and answers
    // ASE_NotPresent.
    if (bridge_ != nullptr)
        return bridge_();
    return driver_ != nullptr ? driver_->outputReady() : ASE_NotPresent;
}

// Resolves the target once, so that the returned object can signal output ready without looking up
// the holder on every buffer. It follows no later change of device: bind again after each load,
// and do not call it after a release.
AsioDirectOutputReady AsioBindOutputReady()
{
    AsioDirectOutputReady call;
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    if (!holder)
        return call;
    if (holder->BridgeInUse()) {
        // May be null when the bridge lacks the function. The driver pointer is then null too, so
        // the call gives ASE_NotPresent, just as ASIOOutputReady would.
        call.bridge_ = holder->Bridge().Fn().OutputReady;
        return call;
    }
    // The holder keeps the driver loaded until the next load or release.
    call.driver_ = holder->Driver().get();
    return call;
}

std::uint32_t ASIOGetSelectedFlags()
{
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    // Only a bridge has these flags. The answer 0 therefore stands for no device, a plain driver,
    // a bridge without the function, or no flags set.
    if (!holder || !holder->BridgeInUse() || holder->Bridge().Fn().GetSelectedFlags == nullptr)
        return 0;
    return holder->Bridge().Fn().GetSelectedFlags();
}

bool ASIOBridgeInUse()
{
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    return holder && holder->BridgeInUse();
}

// Matches the shape of the asioMessage callback a driver calls to question the host. The answers
// are constants and touch no shared state, so it can run on whichever thread the driver uses.
AsioLong AsioHostMessage(AsioLong selector, AsioLong value, void*, double*)
{
    switch (selector) {
        // Here value names the selector being asked about: kAsioResetRequest gives 1, a selector
        // not listed gives 0.
        case kAsioSelectorSupported:
            switch (value) {
                case kAsioEngineVersion:
                case kAsioResetRequest:
                case kAsioResyncRequest:
                case kAsioLatenciesChanged:
                case kAsioSupportsTimeInfo:
                case kAsioSupportsTimeCode:
                case kAsioSupportsInputMonitor:
                    return 1;
                default:
                    return 0;
            }
        // The host speaks version 2 of the ASIO interface.
        case kAsioEngineVersion:
            return 2;
        case kAsioResetRequest:
        case kAsioResyncRequest:
        case kAsioLatenciesChanged:
        // With this answer a driver may call bufferSwitchTimeInfo instead of bufferSwitch, so the
        // callbacks given to ASIOCreateBuffers must have both.
        case kAsioSupportsTimeInfo:
            return 1;
        default:
            return 0;
    }
}

// Keeps nothing of the reported rate; ASIOGetSampleRate asks the device itself whenever the rate
// is needed.
void AsioHostSampleRateDidChange(ASIOSampleRate) {}

}  // namespace velmar
