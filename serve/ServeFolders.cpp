/*
 * Works out default folders from the environment and the user-dirs.dirs file. DefaultMusicFolder
 * reads the file and leaves its text to MusicFolderOf, which touches no files itself. Environment
 * paths count only when absolute, so the results do not depend on the directory the daemon was
 * started in.
 */
#include "serve/ServeFolders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace velmar::serve {

namespace fs = std::filesystem;

namespace {

// Falls back to the root when HOME is unset or relative, so callers can append to an absolute
// path.
fs::path Home()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? fs::path(home) : fs::path("/");
}

}  // namespace

fs::path MusicFolderOf(std::string_view userDirs, const fs::path& home)
{
    std::size_t start = 0;
    while (start < userDirs.size()) {
        std::size_t end = userDirs.find('\n', start);
        if (end == std::string_view::npos)
            end = userDirs.size();
        std::string_view line = userDirs.substr(start, end - start);
        // Steps over the line break before any continue below. After a last line without one,
        // start lies past the end and the loop stops.
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        constexpr std::string_view kKey = "XDG_MUSIC_DIR=";
        // The key must open the line after blanks, so a line commented out with # does not match.
        // The first match decides the result, even when its value is unusable and gives an empty
        // path.
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        if (line.size() < 2 || line.front() != '"')
            return {};
        const std::size_t close = line.find('"', 1);
        if (close == std::string_view::npos)
            return {};
        std::string_view value = line.substr(1, close - 1);
        constexpr std::string_view kHome = "$HOME";
        if (value.substr(0, kHome.size()) == kHome) {
            value.remove_prefix(kHome.size());
            // The slashes must go, because joining an absolute path with / would replace home.
            // With home /home/u, "$HOME/Music" becomes "Music" and then /home/u/Music; "$HOME/"
            // alone gives home itself.
            while (!value.empty() && value.front() == '/')
                value.remove_prefix(1);
            return value.empty() ? home : home / std::string(value);
        }
        // Without $HOME in front, only an absolute path is taken.
        if (value.empty() || value.front() != '/')
            return {};
        return fs::path(std::string(value));
    }
    return {};
}

fs::path DefaultMusicFolder()
{
    const fs::path home = Home();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path configHome =
        config != nullptr && config[0] == '/' ? fs::path(config) : home / ".config";
    std::ifstream in(configHome / "user-dirs.dirs");
    // A file that cannot be opened is no error and leads to the Music fallback, as does a text
    // without a usable entry.
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        const fs::path found = MusicFolderOf(text.str(), home);
        if (!found.empty())
            return found;
    }
    return home / "Music";
}

fs::path DefaultSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // There is no fallback folder: an empty path makes RunDaemon go without a Unix socket.
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    return fs::path(runtime) / "velmar" / "mpd.socket";
}

}  // namespace velmar::serve
