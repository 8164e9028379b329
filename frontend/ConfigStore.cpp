/*
 * Builds settings objects from config.ini in a given folder and picks out the values the engine
 * takes. BuildConfigStore leaves the backend attached for later Save calls, while ReadConfigStore
 * detaches it before returning. Both set the backend before Load, which does nothing without one.
 */
#include "frontend/ConfigStore.h"

#include "frontend/CAppConfigData.h"
#include "frontend/CAppConfigDataIniFileBackend.h"
#include "platform/AppFolders.h"

namespace velmar {

std::shared_ptr<CAppConfigData> BuildConfigStore(const std::filesystem::path& folder)
{
    auto config = std::make_shared<CAppConfigData>();
    // The test for an empty folder matters: an empty path joined with the file name would mean a
    // file in the current directory.
    if (!folder.empty() && EnsureFolder(folder))
        config->SetBackend(std::make_shared<CAppConfigDataIniFileBackend>(folder / "config.ini"));
    config->ResetToDefaults();
    config->Load();
    return config;
}

CAppConfigData ReadConfigStore(const std::filesystem::path& folder)
{
    CAppConfigData config;
    config.ResetToDefaults();
    if (folder.empty())
        return config;
    config.SetBackend(std::make_shared<CAppConfigDataIniFileBackend>(folder / "config.ini"));
    config.Load();
    config.SetBackend(nullptr);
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
