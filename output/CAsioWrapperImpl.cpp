// GCC 12 reports std::regex's own internals as maybe uninitialised when the
// sanitizers are on; the warning is about the library, not this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "output/CAsioWrapperImpl.h"

#include <climits>
#include <regex>

#include "platform/TextConvert.h"

namespace velmar {
namespace {

// Fn is deduced from the slot, so a symbol is cast to the type its table field declares. The cast
// checks nothing: the field types must match what the library exports.
template <class Fn>
void Bind(const CModule& module, const char* name, Fn& slot)
{
    slot = reinterpret_cast<Fn>(module.Symbol(name));
}

// A name or id that fills its field has no terminator, so the scan also stops at capacity.
std::u16string BoundedText(const char16_t* units, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && units[n] != u'\0')
        ++n;
    return std::u16string(units, n);
}

}  // namespace

CAsioWrapperImpl::CAsioWrapperImpl(const std::filesystem::path& folder) : folder_(folder) {}

// The first call of Loaded, LoadError or Fn loads the library, and call_once makes concurrent
// callers wait for it. A failed load is remembered, not tried again.
bool CAsioWrapperImpl::Loaded() const
{
    std::call_once(loadOnce_, [this] { Load(); });
    return module_.Loaded();
}

const std::string& CAsioWrapperImpl::LoadError() const
{
    std::call_once(loadOnce_, [this] { Load(); });
    return loadError_;
}

const CAsioWrapperImpl::Functions& CAsioWrapperImpl::Fn() const
{
    std::call_once(loadOnce_, [this] { Load(); });
    return fn_;
}

// Runs once, under loadOnce_, so the mutable members it writes can be read afterwards without a
// lock. On failure fn_ keeps its null pointers, so callers test the pointer they need instead of
// the load result.
void CAsioWrapperImpl::Load() const
{
    const std::filesystem::path path = folder_ / kLibraryName;
    // A path the system cannot take is not cut short: nothing is loaded.
    if (path.native().size() >= PATH_MAX) {
        loadError_ = "the path of the bridge library is too long";
        return;
    }
    if (!module_.Load(path)) {
        loadError_ = module_.LastError();
        return;
    }
    Bind(module_, "Init", fn_.Init);
    Bind(module_, "Exit", fn_.Exit);
    Bind(module_, "Start", fn_.Start);
    Bind(module_, "Stop", fn_.Stop);
    Bind(module_, "GetChannels", fn_.GetChannels);
    Bind(module_, "GetLatencies", fn_.GetLatencies);
    Bind(module_, "GetBufferSize", fn_.GetBufferSize);
    Bind(module_, "CanSampleRate", fn_.CanSampleRate);
    Bind(module_, "GetSampleRate", fn_.GetSampleRate);
    Bind(module_, "SetSampleRate", fn_.SetSampleRate);
    Bind(module_, "GetClockSources", fn_.GetClockSources);
    Bind(module_, "SetClockSource", fn_.SetClockSource);
    Bind(module_, "GetSamplePosition", fn_.GetSamplePosition);
    Bind(module_, "GetChannelInfo", fn_.GetChannelInfo);
    Bind(module_, "CreateBuffers", fn_.CreateBuffers);
    Bind(module_, "DisposeBuffers", fn_.DisposeBuffers);
    Bind(module_, "ControlPanel", fn_.ControlPanel);
    Bind(module_, "Future", fn_.Future);
    Bind(module_, "OutputReady", fn_.OutputReady);
    Bind(module_, "EnumerateWASAPIDevices", fn_.EnumerateWASAPIDevices);
    Bind(module_, "SelectWASAPIDevice", fn_.SelectWASAPIDevice);
    Bind(module_, "GetSelectedFlags", fn_.GetSelectedFlags);
}

std::vector<BridgeEndpoint> CAsioWrapperImpl::Enumerate() const
{
    std::vector<BridgeEndpoint> endpoints;
    const Functions& fn = Fn();
    if (fn.EnumerateWASAPIDevices == nullptr)
        return endpoints;
    // One flat block of kMaxEndpoints records, each kEntryUnits long: the name comes first and the
    // id starts kNameUnits in.
    std::vector<char16_t> entries(std::size_t{sinkgate::kMaxEndpoints} * sinkgate::kEntryUnits,
                                  u'\0');
    std::int32_t count = 0;
    if (fn.EnumerateWASAPIDevices(entries.data(), sinkgate::kMaxEndpoints, &count) == 0)
        return endpoints;
    // The library's count is not trusted beyond the buffer it was given.
    count = std::clamp(count, 0, sinkgate::kMaxEndpoints);
    for (std::int32_t i = 0; i < count; ++i) {
        const char16_t* entry = entries.data() + std::size_t(i) * sinkgate::kEntryUnits;
        endpoints.push_back({BoundedText(entry, sinkgate::kNameUnits),
                             BoundedText(entry + sinkgate::kNameUnits, sinkgate::kIdUnits)});
    }
    return endpoints;
}

// USB\VID_1F3A&PID_A3E7&MI_00 gives the capture VID_1F3A&PID_A3E7 and so 0x10001. The whole id
// must match: without the & after the second group of digits, or with lower-case hex digits, the
// answer is 1, as for an empty id.
std::uint32_t CAsioWrapperImpl::FlagsForIdentifier(std::u16string_view id)
{
    static const std::regex kUsbId("^USB\\\\(VID_[0-9A-F]{4,4}&PID_[0-9A-F]{4,4})&.*$");
    // A named string, because the match refers into it.
    const std::string text = Utf16ToUtf8(id);
    std::smatch match;
    if (std::regex_match(text, match, kUsbId)) {
        const std::string ids = match[1].str();
        if (ids == "VID_1F3A&PID_A3E7" || ids == "VID_1F3A&PID_A3E9")
            return 0x10001;
    }
    return 1;
}

// "WASAPI: Speakers" and "Speakers" select the same endpoint. When two endpoints share a name, the
// first one's id decides the flags.
bool CAsioWrapperImpl::SelectByName(std::u16string_view deviceName) const
{
    const Functions& fn = Fn();
    if (fn.SelectWASAPIDevice == nullptr)
        return false;
    const std::u16string_view prefix(kDevicePrefix);
    std::u16string endpoint(deviceName.starts_with(prefix) ? deviceName.substr(prefix.size())
                                                           : deviceName);
    std::u16string id;
    for (const BridgeEndpoint& e : Enumerate()) {
        if (e.name == endpoint) {
            id = e.id;
            break;
        }
    }
    // An endpoint that was not listed leaves id empty, so the bridge is still asked, with flags 1.
    // The name is an owned string because c_str needs a terminator, which a view does not promise.
    return fn.SelectWASAPIDevice(endpoint.c_str(), FlagsForIdentifier(id)) != 0;
}

}  // namespace velmar
