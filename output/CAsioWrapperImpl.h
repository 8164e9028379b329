#pragma once

#include <cstdint>
#include <filesystem>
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

// The loaded bridge library and its function table. A function the library
// does not export stays empty; the device function that needs it answers
// ASE_NotPresent.
class CAsioWrapperImpl {
public:
    static constexpr const char* kLibraryName = "sinkgate.so";
    static constexpr const char16_t* kDevicePrefix = u"WASAPI: ";

    // Loads kLibraryName from the folder (the program's own by default).
    explicit CAsioWrapperImpl(const std::filesystem::path& folder = ModuleFolder());
    CAsioWrapperImpl(const CAsioWrapperImpl&) = delete;
    CAsioWrapperImpl& operator=(const CAsioWrapperImpl&) = delete;

    bool Loaded() const { return module_.Loaded(); }
    const std::string& LoadError() const { return loadError_; }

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
    const Functions& Fn() const { return fn_; }

private:
    CModule module_;
    std::string loadError_;
    Functions fn_;
};

}  // namespace velmar
