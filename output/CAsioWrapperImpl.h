#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "output/SinkGateApi.h"
#include "platform/CModule.h"

namespace velmar {

// One endpoint as the bridge lists it.
struct BridgeEndpoint {
    std::u16string name;
    std::u16string id;
};

// The bridge library and its function table. The library (and the sound
// server's libraries it links) is loaded on the first call that needs it, so
// a run on a built-in device never maps it. A function the library does not
// export stays empty; the device function that needs it answers
// ASE_NotPresent.
class CAsioWrapperImpl {
public:
    static constexpr const char* kLibraryName = "sinkgate.so";
    static constexpr const char16_t* kDevicePrefix = u"WASAPI: ";

    // Binds kLibraryName of the folder (the program's own by default).
    explicit CAsioWrapperImpl(const std::filesystem::path& folder = ModuleFolder());
    CAsioWrapperImpl(const CAsioWrapperImpl&) = delete;
    CAsioWrapperImpl& operator=(const CAsioWrapperImpl&) = delete;

    bool Loaded() const;
    const std::string& LoadError() const;

    // The endpoints in the bridge's order; empty when the call is missing or fails.
    std::vector<BridgeEndpoint> Enumerate() const;
    // Takes "WASAPI: <endpoint>" or the bare endpoint name; true when the bridge
    // selected it.
    bool SelectByName(std::u16string_view deviceName) const;
    // The flags of the selection rule for an endpoint identifier.
    static std::uint32_t FlagsForIdentifier(std::u16string_view id);

    struct Functions {
        sinkgate::InitFn Init = nullptr;
        sinkgate::ExitFn Exit = nullptr;
        sinkgate::StartFn Start = nullptr;
        sinkgate::StopFn Stop = nullptr;
        sinkgate::GetChannelsFn GetChannels = nullptr;
        sinkgate::GetLatenciesFn GetLatencies = nullptr;
        sinkgate::GetBufferSizeFn GetBufferSize = nullptr;
        sinkgate::CanSampleRateFn CanSampleRate = nullptr;
        sinkgate::GetSampleRateFn GetSampleRate = nullptr;
        sinkgate::SetSampleRateFn SetSampleRate = nullptr;
        sinkgate::GetClockSourcesFn GetClockSources = nullptr;
        sinkgate::SetClockSourceFn SetClockSource = nullptr;
        sinkgate::GetSamplePositionFn GetSamplePosition = nullptr;
        sinkgate::GetChannelInfoFn GetChannelInfo = nullptr;
        sinkgate::CreateBuffersFn CreateBuffers = nullptr;
        sinkgate::DisposeBuffersFn DisposeBuffers = nullptr;
        sinkgate::ControlPanelFn ControlPanel = nullptr;
        sinkgate::FutureFn Future = nullptr;
        sinkgate::OutputReadyFn OutputReady = nullptr;
        sinkgate::EnumerateWASAPIDevicesFn EnumerateWASAPIDevices = nullptr;
        sinkgate::SelectWASAPIDeviceFn SelectWASAPIDevice = nullptr;
        sinkgate::GetSelectedFlagsFn GetSelectedFlags = nullptr;
    };
    const Functions& Fn() const;

private:
    void Load() const;

    std::filesystem::path folder_;
    mutable std::once_flag loadOnce_;
    mutable CModule module_;
    mutable std::string loadError_;
    mutable Functions fn_;
};

}  // namespace velmar
