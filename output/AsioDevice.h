#pragma once

// The device functions: one set of calls for whichever output device is
// current, a built-in driver or the bridge library. Every call answers
// ASE_InvalidMode when no device holder exists and ASE_NotPresent when no
// driver is loaded or the bridge lacks the function.

#include <cstdint>
#include <string>
#include <string_view>

#include "output/AsioTypes.h"

namespace velmar {

// Forgets the current device and loads the one of that name: a built-in driver
// by its list name, otherwise the bridge endpoint ("WASAPI: <endpoint>").
bool AsioLoadDriverByName(std::u16string_view name);

ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOExit();
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIOGetChannels(AsioLong* numInputChannels, AsioLong* numOutputChannels);
ASIOError ASIOGetLatencies(AsioLong* inputLatency, AsioLong* outputLatency);
ASIOError ASIOGetBufferSize(AsioLong* minSize, AsioLong* maxSize, AsioLong* preferredSize,
                            AsioLong* granularity);
ASIOError ASIOCanSampleRate(ASIOSampleRate rate);
ASIOError ASIOGetSampleRate(ASIOSampleRate* rate);
ASIOError ASIOSetSampleRate(ASIOSampleRate rate);
ASIOError ASIOGetClockSources(ASIOClockSource* clocks, AsioLong* numSources);
ASIOError ASIOSetClockSource(AsioLong reference);
ASIOError ASIOGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, AsioLong numChannels, AsioLong bufferSize,
                            ASIOCallbacks* callbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOControlPanel();
ASIOError ASIOFuture(AsioLong selector, void* opt);
ASIOError ASIOOutputReady();
// Why the current built-in driver failed (a full disk, a vanished device), as
// its getErrorMessage tells it; empty when it names no reason or the bridge
// is in use.
std::string ASIODriverErrorMessage();

class IAsioDriver;
// The current device's outputReady, looked up once for the driver's real-time
// thread: calling it takes no lock. Valid while that driver stays loaded (until
// ASIOExit or the next load); empty when there is no device.
class AsioDirectOutputReady {
public:
    ASIOError operator()() const;

private:
    friend AsioDirectOutputReady AsioBindOutputReady();
    IAsioDriver* driver_ = nullptr;
    ASIOError (*bridge_)() = nullptr;
};
AsioDirectOutputReady AsioBindOutputReady();
// The bridge's flags of the selected endpoint; 0 for a built-in driver or
// without a holder.
std::uint32_t ASIOGetSelectedFlags();
// Whether the current device is a bridge device.
bool ASIOBridgeInUse();

// The program's answers to a driver's asioMessage.
AsioLong AsioHostMessage(AsioLong selector, AsioLong value, void* message, double* opt);
// The program does nothing when a driver reports a new rate.
void AsioHostSampleRateDidChange(ASIOSampleRate rate);

}  // namespace velmar
