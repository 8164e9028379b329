/*
 * Loads the bridge library by path and fills a table of typed function pointers, looking each one
 * up by its exported name. Get builds the table on its first call and hands out the same object
 * from then on. A failed load does not stop the program but leaves the pointers null, so callers
 * check Complete before they call through the table.
 */
#include "sinkgate/SinkGateLibrary.h"

namespace velmar::test {
namespace {

// Fn is deduced from the slot, so the cast takes the signature from the struct. The name and the
// slot must belong together, as the cast accepts any pair.
template <class Fn>
void Bind(const CModule& m, const char* name, Fn& slot)
{
    slot = reinterpret_cast<Fn>(m.Symbol(name));
}

}  // namespace

const SinkGateLibrary& SinkGateLibrary::Get()
{
    // A function-local static is initialised once even when threads race. The object is never
    // deleted, so its module is not destroyed and the pointers stay usable until the process ends.
    static SinkGateLibrary* lib = [] {
        auto* l = new SinkGateLibrary;
        if (!l->module.Load(SINKGATE_LIBRARY_PATH))
            return l;
        const CModule& m = l->module;
        Bind(m, "Init", l->Init);
        Bind(m, "Exit", l->Exit);
        Bind(m, "Start", l->Start);
        Bind(m, "Stop", l->Stop);
        Bind(m, "GetChannels", l->GetChannels);
        Bind(m, "GetLatencies", l->GetLatencies);
        Bind(m, "GetBufferSize", l->GetBufferSize);
        Bind(m, "CanSampleRate", l->CanSampleRate);
        Bind(m, "GetSampleRate", l->GetSampleRate);
        Bind(m, "SetSampleRate", l->SetSampleRate);
        Bind(m, "GetClockSources", l->GetClockSources);
        Bind(m, "SetClockSource", l->SetClockSource);
        Bind(m, "GetSamplePosition", l->GetSamplePosition);
        Bind(m, "GetChannelInfo", l->GetChannelInfo);
        Bind(m, "CreateBuffers", l->CreateBuffers);
        Bind(m, "DisposeBuffers", l->DisposeBuffers);
        Bind(m, "ControlPanel", l->ControlPanel);
        Bind(m, "Future", l->Future);
        Bind(m, "OutputReady", l->OutputReady);
        Bind(m, "EnumerateWASAPIDevices", l->EnumerateWASAPIDevices);
        Bind(m, "SelectWASAPIDevice", l->SelectWASAPIDevice);
        Bind(m, "GetSelectedFlags", l->GetSelectedFlags);
        return l;
    }();
    return *lib;
}

bool SinkGateLibrary::Complete() const
{
    // A function added to the struct and to Get has to be added here too, or its absence goes
    // unnoticed. The casts give differently typed pointers one element type for the loop.
    const void* all[] = {
        reinterpret_cast<const void*>(Init),
        reinterpret_cast<const void*>(Exit),
        reinterpret_cast<const void*>(Start),
        reinterpret_cast<const void*>(Stop),
        reinterpret_cast<const void*>(GetChannels),
        reinterpret_cast<const void*>(GetLatencies),
        reinterpret_cast<const void*>(GetBufferSize),
        reinterpret_cast<const void*>(CanSampleRate),
        reinterpret_cast<const void*>(GetSampleRate),
        reinterpret_cast<const void*>(SetSampleRate),
        reinterpret_cast<const void*>(GetClockSources),
        reinterpret_cast<const void*>(SetClockSource),
        reinterpret_cast<const void*>(GetSamplePosition),
        reinterpret_cast<const void*>(GetChannelInfo),
        reinterpret_cast<const void*>(CreateBuffers),
        reinterpret_cast<const void*>(DisposeBuffers),
        reinterpret_cast<const void*>(ControlPanel),
        reinterpret_cast<const void*>(Future),
        reinterpret_cast<const void*>(OutputReady),
        reinterpret_cast<const void*>(EnumerateWASAPIDevices),
        reinterpret_cast<const void*>(SelectWASAPIDevice),
        reinterpret_cast<const void*>(GetSelectedFlags),
    };
    for (const void* f : all) {
        if (f == nullptr)
            return false;
    }
    return module.Loaded();
}

}  // namespace velmar::test
