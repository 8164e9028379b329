/*
 * Builds the configuration at start-up, keeps the pointer to its holder and copies out the
 * engine's values. The holder is not owned here, so it has to stay alive for as long as it is set.
 */
#include "app/settings/ConfigStore.h"

#include "app/settings/CAppConfigData.h"
#include "app/settings/CAppConfigDataIniFileBackend.h"
#include "app/settings/IAppConfigHolder.h"
#include "platform/AppFolders.h"

namespace velmar {
namespace {

IAppConfigHolder* g_holder = nullptr;

}  // namespace

IAppConfigHolder* AppConfigHolder()
{
    return g_holder;
}

void SetAppConfigHolder(IAppConfigHolder* holder)
{
    g_holder = holder;
}

std::shared_ptr<CAppConfigData> BuildConfigStore(const std::filesystem::path& folder)
{
    auto config = std::make_shared<CAppConfigData>();
    if (!folder.empty() && EnsureFolder(folder))
        config->SetBackend(std::make_shared<CAppConfigDataIniFileBackend>(folder / "config.ini"));
    // Defaults go in before the load: without a backend Load does nothing, and these values are
    // what the run uses.
    config->ResetToDefaults();
    config->Load();
    return config;
}

TkEngineSettings EngineSettingsOf(const CAppConfigData& config)
{
    TkEngineSettings settings;
    settings.device = config.Device.value;
    settings.mp3Gapless = config.Mp3Gapless.value;
    settings.thrGapless = config.ThrGapless.value;
    settings.decodeMode = config.DecodeMode.value;
    settings.ramMode = config.RamMode.value;
    settings.bufferMs = config.BufferMs.value;
    return settings;
}

}  // namespace velmar
