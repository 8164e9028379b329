#pragma once

#include "platform/CModule.h"
#include "sinkgate/SinkGate.h"

namespace velmar::test {

// The bridge library loaded the way the program loads it: by path, each of
// the 22 functions looked up by name.
struct SinkGateLibrary {
    SgInitFn Init = nullptr;
    SgExitFn Exit = nullptr;
    SgStartFn Start = nullptr;
    SgStopFn Stop = nullptr;
    SgGetChannelsFn GetChannels = nullptr;
    SgGetLatenciesFn GetLatencies = nullptr;
    SgGetBufferSizeFn GetBufferSize = nullptr;
    SgCanSampleRateFn CanSampleRate = nullptr;
    SgGetSampleRateFn GetSampleRate = nullptr;
    SgSetSampleRateFn SetSampleRate = nullptr;
    SgGetClockSourcesFn GetClockSources = nullptr;
    SgSetClockSourceFn SetClockSource = nullptr;
    SgGetSamplePositionFn GetSamplePosition = nullptr;
    SgGetChannelInfoFn GetChannelInfo = nullptr;
    SgCreateBuffersFn CreateBuffers = nullptr;
    SgDisposeBuffersFn DisposeBuffers = nullptr;
    SgControlPanelFn ControlPanel = nullptr;
    SgFutureFn Future = nullptr;
    SgOutputReadyFn OutputReady = nullptr;
    SgEnumerateWASAPIDevicesFn EnumerateWASAPIDevices = nullptr;
    SgSelectWASAPIDeviceFn SelectWASAPIDevice = nullptr;
    SgGetSelectedFlagsFn GetSelectedFlags = nullptr;

    // Loaded once per process; missing names stay empty.
    static const SinkGateLibrary& Get();
    bool Complete() const;
    CModule module;
};

}  // namespace velmar::test
