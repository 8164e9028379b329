#pragma once

// The C functions of the bridge library sinkgate.so. The first nineteen carry
// the driver methods of the same names; the last three choose the endpoint.

#include <cstdint>

#include "output/AsioTypes.h"

namespace velmar::sinkgate {

// Endpoint list of EnumerateWASAPIDevices: entries of 512 UTF-16 units, the
// display name in units 0..255 and the identifier in 256..511, both ending in 0.
inline constexpr int kMaxEndpoints = 64;
inline constexpr int kEntryUnits = 512;
inline constexpr int kNameUnits = 256;
inline constexpr int kIdUnits = 256;

// The selected endpoint wants the device kept open across stops.
inline constexpr std::uint32_t kFlagKeepOpen = 0x10000;

extern "C" {
using InitFn = ASIOError (*)(void* sysHandle);
using ExitFn = ASIOError (*)();
using StartFn = ASIOError (*)();
using StopFn = ASIOError (*)();
using GetChannelsFn = ASIOError (*)(AsioLong* numInputChannels, AsioLong* numOutputChannels);
using GetLatenciesFn = ASIOError (*)(AsioLong* inputLatency, AsioLong* outputLatency);
using GetBufferSizeFn = ASIOError (*)(AsioLong* minSize, AsioLong* maxSize, AsioLong* preferredSize,
                                      AsioLong* granularity);
using CanSampleRateFn = ASIOError (*)(ASIOSampleRate rate);
using GetSampleRateFn = ASIOError (*)(ASIOSampleRate* rate);
using SetSampleRateFn = ASIOError (*)(ASIOSampleRate rate);
using GetClockSourcesFn = ASIOError (*)(ASIOClockSource* clocks, AsioLong* numSources);
using SetClockSourceFn = ASIOError (*)(AsioLong reference);
using GetSamplePositionFn = ASIOError (*)(ASIOSamples* position, ASIOTimeStamp* timeStamp);
using GetChannelInfoFn = ASIOError (*)(ASIOChannelInfo* info);
using CreateBuffersFn = ASIOError (*)(ASIOBufferInfo* bufferInfos, AsioLong numChannels,
                                      AsioLong bufferSize, ASIOCallbacks* callbacks);
using DisposeBuffersFn = ASIOError (*)();
using ControlPanelFn = ASIOError (*)();
using FutureFn = ASIOError (*)(AsioLong selector, void* opt);
using OutputReadyFn = ASIOError (*)();
// Nonzero on success; *count tells how many entries were filled.
using EnumerateWASAPIDevicesFn = std::int32_t (*)(char16_t* entries, std::int32_t capacity,
                                                  std::int32_t* count);
// Nonzero when the endpoint is now the bridge's device.
using SelectWASAPIDeviceFn = std::int32_t (*)(const char16_t* displayName, std::uint32_t flags);
using GetSelectedFlagsFn = std::uint32_t (*)();
}

}  // namespace velmar::sinkgate
