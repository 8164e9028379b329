/*
 * Offers capture drivers as list entries, each holding a factory that builds a driver from its own
 * copy of the options.
 */
#include "output/drivers/capture/CCaptureDriverProvider.h"

namespace velmar {
namespace {

AsioDriverEntry EntryFor(CaptureOptions options)
{
    AsioDriverEntry entry;
    entry.name = options.name;
    // The lambda owns a copy of the options, so an entry outlives the locals it was made from;
    // each call makes a separate driver.
    entry.create = [options] { return std::make_shared<CCaptureDriver>(options); };
    return entry;
}

}  // namespace

void CCaptureDriverProvider::Enumerate(std::vector<AsioDriverEntry>& entries)
{
    // The file is the device: as many channels as the track has.
    CaptureOptions paced;
    paced.name = kCaptureDeviceName;
    paced.channels = CCaptureDriver::kMaxChannels;
    paced.pace = 1.0;
    entries.push_back(EntryFor(paced));

    CaptureOptions unpaced;
    unpaced.name = kUnpacedCaptureDeviceName;
    unpaced.channels = CCaptureDriver::kMaxChannels;
    unpaced.pace = 0;
    entries.push_back(EntryFor(unpaced));
}

void CCaptureVariantProvider::Enumerate(std::vector<AsioDriverEntry>& entries)
{
    entries.push_back(EntryFor(options_));
}

}  // namespace velmar
