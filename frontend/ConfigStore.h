#pragma once

#include <filesystem>
#include <memory>

#include "toolkit/Toolkit.h"

namespace velmar {

class CAppConfigData;

// Builds the store at start-up: a configuration with every default, an INI
// backend on <folder>/config.ini when the folder exists or can be made (none
// otherwise: the run keeps the defaults and never writes), then reset and
// load. Main (user-interface) thread.
std::shared_ptr<CAppConfigData> BuildConfigStore(const std::filesystem::path& folder);

// The same values read from <folder>/config.ini without a backend left in
// place: nothing is created or written, whatever the caller changes. A
// missing or unreadable file gives every default. Main thread.
CAppConfigData ReadConfigStore(const std::filesystem::path& folder);

// The values the engine takes (TkApplySettings).
TkEngineSettings EngineSettingsOf(const CAppConfigData& config);

}  // namespace velmar
