// A stand-in for the bridge library: it exports only some of the bridge's
// functions, with fixed answers, so that the binding's handling of missing
// functions and the endpoint selection can be checked against a real
// shared object. The TestBridge* functions let the tests steer and observe it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "output/AsioTypes.h"

using namespace velmar;

namespace {

struct Endpoint {
    std::u16string name;
    std::u16string id;
};

// Guards the mode and the record of the last selection; the sample buffers are outside it.
std::mutex g_mutex;
int g_mode = 0;
std::u16string g_selected;
std::uint32_t g_flags = 0;
int g_selections = 0;
// Indexed by channel, buffer and sample. Static storage keeps the pointers that CreateBuffers
// hands out valid while the library stays loaded.
std::int32_t g_buffers[2][2][512];

// Reads g_mode without locking, so the caller must hold g_mutex. The mutex is not recursive, so it
// cannot be locked here a second time.
std::vector<Endpoint> Endpoints()
{
    switch (g_mode) {
        case 1: {  // more than the caller can take
            std::vector<Endpoint> many;
            for (int i = 0; i < 70; ++i) {
                const std::string n = "Sink " + std::to_string(i);
                // Names run from "Sink 0" to "Sink 69" without repeats, but identifiers wrap after
                // 26: entries 0, 26 and 52 all get "sink-A".
                many.push_back({std::u16string(n.begin(), n.end()),
                                u"sink-" + std::u16string(1, char16_t(u'A' + i % 26))});
            }
            return many;
        }
        case 3:  // names and identifiers at and over the limits
            // EnumerateWASAPIDevices gives each text 256 units, so both long names are copied
            // whole with a terminator, while the 256-unit identifier fills its field and has none.
            // A reader that stops at one of these entries misses the last one.
            return {{std::u16string(127, u'a'), u"ok-127"},
                    {std::u16string(128, u'b'), u"too-long-name"},
                    {u"Long id", std::u16string(256, u'i')},
                    {u"Last", u"ok"}};
        default:
            // "Desk DAC" is also the start of two other names, so a prefix match would find more
            // than one. The identifiers differ in one digit, in letter case or in the parts after
            // the PID.
            return {
                {u"Desk DAC", u"USB\\VID_1F3A&PID_A3E7&MI_00\\7&2A3B&0&0000"},
                {u"Desk DAC Pro", u"USB\\VID_1F3A&PID_A3E9&MI_00\\8&1"},
                {u"Desk DAC Mini", u"USB\\VID_1F3A&PID_A3E8&MI_00\\9&1"},
                {u"Speakers", u"alsa_output.pci-0000_00_1f.3.analog-stereo"},
                {u"Lower Case DAC", u"usb\\vid_1f3a&pid_a3e7&mi_00"},
                {u"Bare DAC", u"USB\\VID_1F3A&PID_A3E7"},
                {u"VELMAR Studio", u"USB\\VID_1F3A&PID_0001&MI_00\\1"},
                {u"File capture", u"bridge-endpoint-with-a-driver-name"},
            };
    }
}

void CopyUnits(char16_t* to, const std::u16string& text, std::size_t units)
{
    // Text that fills the field is left without a terminator on purpose.
    std::fill(to, to + units, u'\0');
    // Longer text is cut at `units`; shorter text gets its terminator from the zeros already
    // filled in.
    std::copy_n(text.begin(), std::min(text.size(), units), to);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ASIOError Init(void*)
{
    return ASE_OK;
}
__attribute__((visibility("default"))) ASIOError Exit()
{
    return ASE_OK;
}
__attribute__((visibility("default"))) ASIOError Start()
{
    return ASE_OK;
}
__attribute__((visibility("default"))) ASIOError Stop()
{
    return ASE_OK;
}

__attribute__((visibility("default"))) ASIOError GetChannels(AsioLong* in, AsioLong* out)
{
    *in = 0;
    *out = 2;
    return ASE_OK;
}

// All three sizes are 512, the one size that CreateBuffers accepts.
__attribute__((visibility("default"))) ASIOError GetBufferSize(AsioLong* minSize, AsioLong* maxSize,
                                                               AsioLong* preferred,
                                                               AsioLong* granularity)
{
    *minSize = *maxSize = *preferred = 512;
    *granularity = 0;
    return ASE_OK;
}

__attribute__((visibility("default"))) ASIOError CanSampleRate(ASIOSampleRate rate)
{
    // The comparison is exact: 44100 passes, while 44100.5 gets ASE_NoClock.
    return rate == 44100 || rate == 48000 ? ASE_OK : ASE_NoClock;
}

__attribute__((visibility("default"))) ASIOError SetSampleRate(ASIOSampleRate rate)
{
    // No rate is stored, so setting one changes no later answer.
    return CanSampleRate(rate);
}

// Nothing in info is read, so the answer is the same whichever channel is asked about.
__attribute__((visibility("default"))) ASIOError GetChannelInfo(ASIOChannelInfo* info)
{
    info->isActive = ASIOTrue;
    info->channelGroup = 0;
    info->type = ASIOSTInt32LSB;
    std::strcpy(info->name, "Bridge out");
    return ASE_OK;
}

__attribute__((visibility("default"))) ASIOError CreateBuffers(ASIOBufferInfo* infos,
                                                               AsioLong count, AsioLong size,
                                                               ASIOCallbacks*)
{
    // These limits are the dimensions of g_buffers. A count of zero passes and fills nothing.
    if (count > 2 || size != 512)
        return ASE_InvalidParameter;
    for (AsioLong i = 0; i < count; ++i) {
        // Buffers are given out by position in infos, not by the channel an entry names.
        infos[i].buffers[0] = g_buffers[i][0];
        infos[i].buffers[1] = g_buffers[i][1];
    }
    return ASE_OK;
}

__attribute__((visibility("default"))) ASIOError DisposeBuffers()
{
    return ASE_OK;
}

__attribute__((visibility("default"))) std::int32_t EnumerateWASAPIDevices(char16_t* entries,
                                                                           std::int32_t capacity,
                                                                           std::int32_t* count)
{
    std::lock_guard lock(g_mutex);
    // Mode 2 fails before entries or *count is written. SelectWASAPIDevice still works in this
    // mode, against the default list.
    if (g_mode == 2)
        return 0;
    const std::vector<Endpoint> all = Endpoints();
    // Clamping to the capacity keeps the copies inside the caller's array: of 70 endpoints, a
    // capacity of 64 takes the first 64.
    const auto n = std::min<std::int32_t>(capacity, static_cast<std::int32_t>(all.size()));
    for (std::int32_t i = 0; i < n; ++i) {
        // An entry is 512 units, the name in the first 256 and the identifier in the rest, so
        // entry 2 has its name at unit 1024 and its identifier at 1280.
        CopyUnits(entries + i * 512, all[i].name, 256);
        CopyUnits(entries + i * 512 + 256, all[i].id, 256);
    }
    // Mode 1 claims more than it filled: the caller must not believe it.
    *count = g_mode == 1 ? static_cast<std::int32_t>(all.size()) : n;
    return 1;
}

// Counts and remembers every call, matched or not. After a refusal g_selected still holds the
// refused name while the flags are back to 0, so the tests can see what was asked for.
__attribute__((visibility("default"))) std::int32_t SelectWASAPIDevice(const char16_t* name,
                                                                       std::uint32_t flags)
{
    std::lock_guard lock(g_mutex);
    ++g_selections;
    g_selected = name;
    g_flags = flags;
    for (const Endpoint& e : Endpoints()) {
        if (e.name == g_selected)
            return 1;
    }
    g_flags = 0;
    return 0;
}

__attribute__((visibility("default"))) std::uint32_t GetSelectedFlags()
{
    std::lock_guard lock(g_mutex);
    return g_flags;
}

// Test controls.
__attribute__((visibility("default"))) void TestBridgeSetMode(int mode)
{
    std::lock_guard lock(g_mutex);
    g_mode = mode;
}

// Returns the number of selections made since the library was loaded, refused ones included. The
// name has no terminator if it is `units` long or longer.
__attribute__((visibility("default"))) int TestBridgeLastSelection(char16_t* name, int units,
                                                                   std::uint32_t* flags)
{
    std::lock_guard lock(g_mutex);
    CopyUnits(name, g_selected, static_cast<std::size_t>(units));
    *flags = g_flags;
    return g_selections;
}

}  // extern "C"
