#include "output/drivers/capture/CCaptureDriverProvider.h"

namespace velmar {
namespace {

AsioDriverEntry EntryFor(CaptureOptions options)
{
    AsioDriverEntry entry;
    entry.name = options.name;
    entry.create = [options] { return std::make_shared<CCaptureDriver>(options); };
    return entry;
}

}  // namespace

void CCaptureDriverProvider::Enumerate(std::vector<AsioDriverEntry>& entries)
{
    CaptureOptions paced;
    paced.name = kCaptureDeviceName;
    paced.pace = 1.0;
    entries.push_back(EntryFor(paced));

    CaptureOptions unpaced;
    unpaced.name = kUnpacedCaptureDeviceName;
    unpaced.pace = 0;
    entries.push_back(EntryFor(unpaced));
}

void CCaptureVariantProvider::Enumerate(std::vector<AsioDriverEntry>& entries)
{
    entries.push_back(EntryFor(options_));
}

}  // namespace velmar
