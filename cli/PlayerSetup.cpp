/*
 * Lays the command line's options over the configuration; a negative number marks an option that
 * was not given, which leaves the configured value in force.
 */
#include "cli/PlayerSetup.h"

#include "frontend/CAppConfigData.h"
#include "frontend/ConfigStore.h"

namespace velmar::cli {

PlayerSetup SetupFromOptions(const Options& options, const CAppConfigData& config)
{
    PlayerSetup setup;
    setup.engine = EngineSettingsOf(config);
    setup.engine.device.clear();
    if (options.gapless >= 0)
        setup.engine.mp3Gapless = options.gapless == 1;
    // The threshold needs a flag of its own: it is in dB and normally negative (-45 by default),
    // so a negative value cannot mean "not given".
    if (options.gaplessDbGiven)
        setup.engine.thrGapless = options.gaplessDb;
    if (options.dsd >= 0)
        setup.engine.decodeMode = options.dsd;
    if (options.ram >= 0)
        setup.engine.ramMode = options.ram;
    setup.repeat =
        static_cast<std::uint32_t>(options.repeat >= 0 ? options.repeat : config.RepeatMode.value);
    setup.shuffle = options.shuffle >= 0 ? options.shuffle == 1 : config.ShuffleMode.value != 0;
    return setup;
}

}  // namespace velmar::cli
