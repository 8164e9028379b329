// The exported C functions of the bridge library.

#include "sinkgate/SinkGate.h"

#include <cstddef>

#include "sinkgate/CSinkGateDevice.h"

// The records cross into a program built on its own: their layout is fixed.
static_assert(sizeof(SgBufferInfo) == 8 + 2 * sizeof(void*));
// The two 4-byte fields in front fill 8 bytes, so the pointers need no padding whether they are 4
// or 8 bytes wide.
static_assert(offsetof(SgBufferInfo, buffers) == 8);
// Five 4-byte fields make the 20; the name follows without a gap.
static_assert(sizeof(SgChannelInfo) == 20 + SG_NAME_LENGTH);
static_assert(sizeof(SgClockSource) == 16 + SG_NAME_LENGTH);
static_assert(sizeof(SgSamples) == 8);
static_assert(offsetof(SgTimeInfo, systemTime) == 8 && offsetof(SgTimeInfo, samplePosition) == 16);
static_assert(offsetof(SgTimeInfo, sampleRate) == 24 && offsetof(SgTimeInfo, flags) == 32);
// 8 + 8 + 8 + 8 + 4 + 12 = 48: the reserved bytes bring the record to a multiple of 8, so there is
// no hidden tail padding.
static_assert(sizeof(SgTimeInfo) == 48);
// Four 4-byte words come first, and 16 + 48 = 64 places the time code directly behind the time
// info.
static_assert(offsetof(SgTime, timeInfo) == 16 && offsetof(SgTime, timeCode) == 64);
static_assert(sizeof(SgIoFormat) == 512);
static_assert(sizeof(SgWideChar) == 2);

using velmar::sinkgate::CSinkGateDevice;

namespace {
CSinkGateDevice& Device()
{
    return CSinkGateDevice::Instance();
}
}  // namespace

extern "C" {

// C linkage keeps the symbol name unmangled, which the look-up by name depends on. The handle is
// accepted for the signature's sake and ignored.
SgError Init(void*)
{
    return Device().Init();
}
SgError Exit(void)
{
    return Device().Exit();
}
SgError Start(void)
{
    return Device().Start();
}
SgError Stop(void)
{
    return Device().Stop();
}
SgError GetChannels(SgLong* numInputChannels, SgLong* numOutputChannels)
{
    return Device().GetChannels(numInputChannels, numOutputChannels);
}
SgError GetLatencies(SgLong* inputLatency, SgLong* outputLatency)
{
    return Device().GetLatencies(inputLatency, outputLatency);
}
SgError GetBufferSize(SgLong* minSize, SgLong* maxSize, SgLong* preferredSize, SgLong* granularity)
{
    return Device().GetBufferSize(minSize, maxSize, preferredSize, granularity);
}
SgError CanSampleRate(SgSampleRate rate)
{
    return Device().CanSampleRate(rate);
}
SgError GetSampleRate(SgSampleRate* rate)
{
    return Device().GetSampleRate(rate);
}
SgError SetSampleRate(SgSampleRate rate)
{
    return Device().SetSampleRate(rate);
}
SgError GetClockSources(SgClockSource* clocks, SgLong* numSources)
{
    return Device().GetClockSources(clocks, numSources);
}
SgError SetClockSource(SgLong reference)
{
    return Device().SetClockSource(reference);
}
// Both results are split into halves: the value is hi * 2^32 + lo, so hi 1 and lo 5 mean
// 4294967301.
SgError GetSamplePosition(SgSamples* position, SgTimeStamp* timeStamp)
{
    return Device().GetSamplePosition(position, timeStamp);
}
// The record is input as well as output: channel and isInput must be set before the call.
SgError GetChannelInfo(SgChannelInfo* info)
{
    return Device().GetChannelInfo(info);
}
SgError CreateBuffers(SgBufferInfo* bufferInfos, SgLong numChannels, SgLong bufferSize,
                      SgCallbacks* callbacks)
{
    return Device().CreateBuffers(bufferInfos, numChannels, bufferSize, callbacks);
}
SgError DisposeBuffers(void)
{
    return Device().DisposeBuffers();
}
// Answers without touching the device, so the result is the same in every state.
SgError ControlPanel(void)
{
    return SG_ASE_NotPresent;  // the desktop's own mixer is the panel
}
// What opt points to depends on the selector. Success for a supported selector is SG_ASE_SUCCESS,
// which is not zero, so a test against SG_ASE_OK would misread it.
SgError Future(SgLong selector, void* opt)
{
    return Device().Future(selector, opt);
}
SgError OutputReady(void)
{
    return Device().OutputReady();
}
// Success is nonzero here and in SelectWASAPIDevice, the reverse of the SgError functions, where
// SG_ASE_OK is 0. The capacity counts entries, not UTF-16 units.
int32_t EnumerateWASAPIDevices(SgWideChar* entries, int32_t capacity, int32_t* count)
{
    return Device().Enumerate(entries, capacity, count);
}
int32_t SelectWASAPIDevice(const SgWideChar* displayName, uint32_t flags)
{
    return Device().Select(displayName, flags);
}
// Reads one atomic value without taking the device's lock, so it does not wait for a longer call
// such as Init.
uint32_t GetSelectedFlags(void)
{
    return Device().SelectedFlags();
}

}  // extern "C"
