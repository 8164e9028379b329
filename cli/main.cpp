// velmar-play: the player on the command line, driving the same toolkit
// calls as the GUI. main() only wires the pieces together.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VersionInfo.h"
#include "cli/CliOptions.h"
#include "cli/ConsoleErrors.h"
#include "cli/ConsoleOutput.h"
#include "cli/PlaybackLoop.h"
#include "cli/PlayerCommands.h"
#include "cli/PlayerSetup.h"
#include "cli/ServeCommand.h"
#include "cli/TerminalSession.h"
#include "frontend/CAppConfigData.h"
#include "frontend/CPlayStateFollower.h"
#include "frontend/CWindowlessList.h"
#include "frontend/ConfigStore.h"
#include "platform/AppFolders.h"
#include "platform/TextConvert.h"
#include "toolkit/CPlaylistCtrl.h"

using namespace velmar;
using namespace velmar::cli;

// Runs the steps in a fixed order: parse, install the error services, branch off to the daemon,
// start the toolkit, fill the list, then save, print or play it. Usage errors found here end with
// 2, other failures with 1.
int main(int argc, char** argv)
{
    // A closed pipe shows as a failed write, which ends the run quietly.
    ::signal(SIGPIPE, SIG_IGN);
    const ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.showVersion || !parsed.run) {
        PrintOut(parsed.showVersion
                     ? std::string(version::kProductName) + " " + version::kFileVersion + "\n"
                     : parsed.out);
        PrintErrRaw(parsed.showVersion ? "" : parsed.err);
        return parsed.showVersion ? 0 : parsed.status;
    }
    const Options& options = parsed.options;

    ConsoleErrors errors;
    SetAppErrorManager(&errors);
    SetAppMessageBox(&errors);
    // Branches off before TkInitialize because the daemon starts the toolkit itself. The Shutdown
    // guard does not exist yet, so the services are removed by hand while errors is still alive.
    if (options.serve) {
        const int status = ServeCommand(options);
        SetAppErrorManager(nullptr);
        SetAppMessageBox(nullptr);
        return status;
    }
    CPlayStateFollower follower(&TerminalSession::Wake, [](const std::u16string& title) {
        PrintErr("cannot play " + Utf16ToUtf8(title));
    });
    CWindowlessList list;
    int viewWindow = 0;
    const TkInitParams params{&follower, &list, &list, &viewWindow};
    if (TkInitialize(&params) != kTkOk) {
        PrintErr("the playback toolkit did not start");
        return 1;
    }
    // Declared after errors, follower and list, so it is destroyed before them: the toolkit ends
    // while the objects it was given still exist. It also covers each return from here on.
    struct Shutdown {
        ~Shutdown()
        {
            TkTerminate();
            SetAppErrorManager(nullptr);
            SetAppMessageBox(nullptr);
        }
    } shutdown;

    if (options.listDevices)
        return ListDevicesCommand();
    std::error_code ec;
    // Checked before the inputs are read, so a wrong target fails early. With ec, a path that does
    // not exist yet gives false instead of an exception.
    if (!options.save.empty() && std::filesystem::is_directory(options.save, ec)) {
        PrintErr("--save: '" + options.save + "' is a folder");
        return 2;
    }
    const CAppConfigData config = ReadConfigStore(ConfigFolder());
    PlayerSetup setup = SetupFromOptions(options, config);
    // A named device must exist before anything is read; a wrong name is a usage error.
    if (!options.device.empty() && !options.list &&
        !FindNamedDevice(options.device, &setup.engine.device))
        return 2;

    // The inputs must be added before errors.Count() is read, as adding them can report errors.
    // One refused input and two reported errors make loadErrors 3, which turns the exit status to
    // 1 even if the rest plays.
    const int refused = AddInputs(options.inputs);
    const int loadErrors = refused + errors.Count();
    if (!options.save.empty() && !SaveListTo(options.save))
        return 1;
    if (options.list) {
        PrintListRows(list);
        // A closed output takes precedence over load errors.
        return OutputGone() ? 128 + SIGPIPE : loadErrors == 0 ? 0 : 1;
    }
    // Comes after the --list branch, so printing an empty list is not a failure in itself.
    if ((*TkGetPlaylist())->GetCount() == 0) {
        PrintErr("nothing to play");
        return 1;
    }
    bool byDefault = false;
    // A device named on the command line is already filled in and skips this, which leaves
    // byDefault false for AnnounceDevice.
    if (setup.engine.device.empty())
        setup.engine.device = ChoosePlaybackDevice(config.Device.value, &byDefault);
    if (setup.engine.device.empty())
        return 1;
    if (!options.quiet)
        AnnounceDevice(setup.engine.device, byDefault);
    return PlaybackLoop(follower, errors, setup, !options.quiet).Run(loadErrors);
}
