/*
 * Gathers the daemon's settings, a command-line option going before the configuration and that
 * before a built-in default, and hands them to RunDaemon together with a function that picks the
 * device. An unreadable password file or an open address without a password ends the command with
 * status 2 before the daemon runs; the other problems found here are printed and the start goes
 * on. The [Serve] keys are read straight from config.ini, the player's settings through
 * SetupFromOptions.
 */
#include "cli/ServeCommand.h"

#include <fstream>
#include <string>

#include "cli/CliOptions.h"
#include "cli/ConsoleOutput.h"
#include "cli/PlayerCommands.h"
#include "cli/PlayerSetup.h"
#include "frontend/CAppConfigData.h"
#include "frontend/ConfigStore.h"
#include "platform/AppFolders.h"
#include "platform/CIniFile.h"
#include "platform/TextConvert.h"
#include "serve/ArgumentValues.h"
#include "serve/Listeners.h"
#include "serve/ServeDaemon.h"
#include "serve/ServeFolders.h"

namespace velmar::cli {

namespace {

// The first line of the file, without its line end.
bool ReadPasswordFile(const std::string& path, std::string* password)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An empty file gives an empty password and still counts as read; the address check in
    // ServeCommand then treats it as no password.
    std::getline(in, *password);
    // getline removes the \n alone, so a file with "abc\r\n" would otherwise give a password of
    // four characters.
    if (!password->empty() && password->back() == '\r')
        password->pop_back();
    return true;
}

}  // namespace

int ServeCommand(const Options& options)
{
    const CAppConfigData config = ReadConfigStore(ConfigFolder());
    const PlayerSetup setup = SetupFromOptions(options, config);
    CIniFile ini;
    ini.Load(ConfigFolder() / "config.ini");

    serve::ServeSettings settings;
    settings.engine = setup.engine;
    settings.repeat = setup.repeat;
    settings.shuffle = setup.shuffle;
    if (!options.musicDir.empty())
        settings.musicFolder = options.musicDir;
    else if (const auto dir = ini.Find("Serve", "MusicFolder"); dir && !dir->empty())
        settings.musicFolder = *dir;
    else
        settings.musicFolder = serve::DefaultMusicFolder();
    std::error_code ec;
    // A relative folder is resolved against the working directory of this moment, so a later
    // change of directory cannot make it mean another folder.
    settings.musicFolder = std::filesystem::absolute(settings.musicFolder, ec);
    settings.playlistFolder = DataFolder() / "playlists";
    settings.indexFile = DataFolder() / "serve-index.sqlite";
    if (!EnsureFolder(DataFolder()))
        PrintErr("cannot make the data folder " + DataFolder().string());
    settings.socketPath = serve::DefaultSocketPath();
    if (!options.listen.empty())
        serve::ParseListenAddress(options.listen, &settings.host, &settings.port);
    // A password file that was given replaces the Password key even when it is empty, and one that
    // cannot be read is an error, not a reason to fall back to the key.
    if (!options.passwordFile.empty()) {
        if (!ReadPasswordFile(options.passwordFile, &settings.password)) {
            PrintErr("--password-file: cannot read '" + options.passwordFile + "'");
            return 2;
        }
    } else if (const auto password = ini.Find("Serve", "Password")) {
        settings.password = *password;
    }
    if (const auto timeout = ini.Find("Serve", "ClientTimeout"); timeout && !timeout->empty()) {
        std::int64_t seconds = 0;
        // The range is tested only after the text parsed as a number. A refused value leaves
        // settings.clientTimeout as it was constructed.
        if (!serve::ParseInteger(*timeout, &seconds) ||
            seconds < serve::kMinClientTimeout.count() ||
            seconds > serve::kMaxClientTimeout.count())
            PrintErr("ClientTimeout=" + *timeout + " in [Serve] is not " +
                     std::to_string(serve::kMinClientTimeout.count()) + " to " +
                     std::to_string(serve::kMaxClientTimeout.count()) + " seconds; using " +
                     std::to_string(serve::kClientTimeout.count()));
        else
            settings.clientTimeout = std::chrono::seconds(seconds);
    }
    // Has to follow both the parsing of the address and the reading of the password, since it
    // judges their final values.
    if (!serve::IsLoopbackHost(settings.host) && settings.password.empty()) {
        PrintErr("--listen " + settings.host +
                 ": listening beyond this machine needs a password (--password-file, or "
                 "Password= in [Serve] of config.ini)");
        return 2;
    }
    if (settings.socketPath.empty())
        PrintErr("XDG_RUNTIME_DIR is not set: no Unix socket, TCP only");

    // A function rather than a value, because the device lookup needs the running toolkit and the
    // daemon starts that itself. An empty result means that no device was found, with the message
    // already printed. It refers to options and config by reference, so it must not outlive this
    // call.
    const auto chooseDevice = [&]() -> std::u16string {
        std::u16string device;
        bool byDefault = false;
        if (!options.device.empty()) {
            if (!FindNamedDevice(options.device, &device))
                return {};
        } else {
            device = ChoosePlaybackDevice(config.Device.value, &byDefault);
        }
        if (!device.empty() && !options.quiet)
            AnnounceDevice(device, byDefault);
        return device;
    };
    return serve::RunDaemon(settings, chooseDevice);
}

}  // namespace velmar::cli
