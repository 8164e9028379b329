#pragma once

#include <filesystem>
#include <memory>

#include "toolkit/Toolkit.h"

namespace velmar {

class CAppConfigData;

// Builds the store at start-up: a configuration with every default, an INI
// backend on <folder>/config.ini when the folder exists or can be made (none
// otherwise: the run keeps the defaults and never writes), then reset and
// load. User-interface thread.
std::shared_ptr<CAppConfigData> BuildConfigStore(const std::filesystem::path& folder);

// The five values the engine takes (TkApplySettings).
TkEngineSettings EngineSettingsOf(const CAppConfigData& config);

}  // namespace velmar
