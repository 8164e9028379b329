#pragma once

// What velmar-play plays with: the configuration, with each option given on
// the command line in place of its setting. Pure.

#include <cstdint>

#include "cli/CliOptions.h"
#include "toolkit/Toolkit.h"

namespace velmar {
class CAppConfigData;
}

namespace velmar::cli {

struct PlayerSetup {
    TkEngineSettings engine;  // the device is chosen later (ChooseDevice)
    std::uint32_t repeat = 0;
    bool shuffle = false;
};

PlayerSetup SetupFromOptions(const Options& options, const CAppConfigData& config);

}  // namespace velmar::cli
