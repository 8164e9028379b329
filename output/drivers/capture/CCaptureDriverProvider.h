#pragma once

#include <string>

#include "output/CAsioDriverList.h"
#include "output/drivers/capture/CCaptureDriver.h"

namespace velmar {

inline constexpr const char* kCaptureDeviceName = "File capture";
inline constexpr const char* kUnpacedCaptureDeviceName = "File capture (unpaced)";

// The two built-in file-capture devices: one paced like a sound card, one as
// fast as the pipeline delivers.
class CCaptureDriverProvider final : public IAsioDriverProvider {
public:
    void Enumerate(std::vector<AsioDriverEntry>& entries) override;
};

// One extra capture device with its own options (test variants).
class CCaptureVariantProvider final : public IAsioDriverProvider {
public:
    explicit CCaptureVariantProvider(CaptureOptions options) : options_(std::move(options)) {}
    void Enumerate(std::vector<AsioDriverEntry>& entries) override;

private:
    CaptureOptions options_;
};

}  // namespace velmar
