// velmar-play: the player on the command line, driving the same toolkit
// calls as the GUI.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VersionInfo.h"
#include "core/AppErrorManager.h"
#include "output/CDevNameInfo.h"
#include "platform/AppFolders.h"
#include "platform/TextConvert.h"
#include "sources/MusicDataFactory.h"
#include "sources/PluginCtrl.h"
#include "toolkit/CMemoryListControl.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/PlaylistCtrl.h"
#include "toolkit/PlaylistRows.h"
#include "toolkit/Toolkit.h"
#include "toolkit/ToolkitState.h"

namespace {

using namespace velmar;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string device;
    bool listDevices = false;
    int dsd = -1;     // -1 from the configuration
    int ram = -1;     // -1 from the configuration
    int repeat = -1;  // -1 from the configuration
    int shuffle = -1;
    int gapless = -1;
    int gaplessDb = 0;
    bool gaplessDbGiven = false;
    std::string save;
    bool list = false;
    bool quiet = false;
    std::vector<std::string> inputs;
};

std::mutex g_printLock;

void PrintErr(const std::string& text)
{
    std::lock_guard lock(g_printLock);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Errors go to standard error as the error window would show them.
class ConsoleErrors : public IAppErrorManager, public IAppMessageBox {
public:
    void ReportError(const std::u16string& text) override
    {
        if (text.empty())
            return;
        ++count;
        PrintErr(Utf16ToUtf8(text));
    }
    void ShowOk(const std::u16string& text) override { ReportError(text); }
    std::atomic<int> count{0};
};

class ConsoleCallback : public ITkCallback {
public:
    void OnBeforePlay() override {}
    void OnPlayStateChanged(std::int32_t kind, std::intptr_t data) override
    {
        std::lock_guard lock(mutex_);
        lastChange = Clock::now();
        if (kind == kPlayStatePlaying) {
            auto* info = reinterpret_cast<PlayingInfo*>(data);
            index = info->index;
            length = info->lengthSeconds;
            elapsed = 0;
            ++started;
            delete info;
            newTrack = true;
        } else if (kind == kPlayStateStopped) {
            ++stops;
        } else if (kind == kPlayStatePause) {
            paused = data == 0;
        }
    }
    void OnPlayTime(std::int32_t track, std::int32_t) override
    {
        std::lock_guard lock(mutex_);
        elapsed = track;
    }
    void OnPlaylistChanged(std::int32_t) override {}
    void OnReservedFlag(bool) override {}
    void OnReserved() override {}
    void OnTrackTitle(std::u16string* title, bool) override
    {
        {
            std::lock_guard lock(mutex_);
            ++unplayable;
            lastChange = Clock::now();
        }
        PrintErr("cannot play " + Utf16ToUtf8(*title));
        delete title;
    }

    std::mutex mutex_;
    Clock::time_point lastChange = Clock::now();
    std::int32_t index = -1;
    std::uint32_t length = 0;
    std::int32_t elapsed = 0;
    int started = 0;
    int stops = 0;
    int unplayable = 0;
    bool paused = false;
    bool newTrack = false;
};

class ConsoleList : public CMemoryListControl, public IPlaylistViewCtrl {
public:
    void SetReorderEnabled(bool) override {}
    void SetMinColumnWidth(std::int32_t) override {}
    void SetDropEnabled(bool) override {}
    bool GetDropPoint(std::int32_t* point) override
    {
        if (point == nullptr)
            return false;
        point[0] = point[1] = -1;
        return true;
    }
};

// Answers the save dialog with the path of --save.
class ArgumentDialogs : public ITkFileDialogs {
public:
    explicit ArgumentDialogs(std::u16string path) : path_(std::move(path)) {}
    bool OpenMany(const FileDialogRequest&, std::vector<std::u16string>*) override { return false; }
    bool OpenOne(const FileDialogRequest&, std::u16string*) override { return false; }
    bool SaveOne(const FileDialogRequest&, std::u16string* path) override
    {
        *path = path_;
        return true;
    }

private:
    std::u16string path_;
};

// config.ini, read only: [Config] keys.
std::map<std::string, std::string> ReadConfig()
{
    std::map<std::string, std::string> values;
    std::ifstream in(ConfigFolder() / "config.ini");
    std::string line;
    bool inConfig = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 4096)
            continue;
        if (!line.empty() && line.front() == '[') {
            inConfig = line == "[Config]";
            continue;
        }
        const auto eq = line.find('=');
        if (inConfig && eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

int ConfigInt(const std::map<std::string, std::string>& config, const std::string& key, int def)
{
    const auto it = config.find(key);
    if (it == config.end())
        return def;
    try {
        return std::stoi(it->second);
    } catch (...) {
        return def;
    }
}

int Usage(FILE* out, int status)
{
    std::fprintf(out,
                 "usage: velmar-play [options] FILE|PLAYLIST|FOLDER...\n"
                 "Plays the files, playlists (.ppl) and folders in the order given.\n"
                 "  --device NAME          output device (see --list-devices)\n"
                 "  --list-devices         list the output devices and exit\n"
                 "  --dsd native|dop|pcm   DSD sent natively, as DSD over PCM or converted to PCM\n"
                 "  --ram                  expand each track to memory before playing\n"
                 "  --repeat off|title|playlist\n"
                 "  --shuffle              random play order\n"
                 "  --mp3-gapless[=DB]     MP3 gapless playback, threshold in dB\n"
                 "  --save PLAYLIST.ppl    save the playlist\n"
                 "  --list                 print the playlist rows and exit\n"
                 "  --quiet                no status line\n"
                 "  --help                 this text\n"
                 "Keys while playing: space pause, n next, p previous, left/right seek 10 s, q "
                 "quit.\n"
                 "Without options the settings of config.ini are used.\n");
    return status;
}

bool ParseOptions(int argc, char** argv, Options* o, int* exitStatus)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                PrintErr(std::string("velmar-play: ") + name + " needs a value");
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            *exitStatus = Usage(stdout, 0);
            return false;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", version::kProductName, version::kFileVersion);
            *exitStatus = 0;
            return false;
        }
        const char* v = nullptr;
        if (arg == "--device") {
            if (!(v = value("--device")))
                break;
            o->device = v;
        } else if (arg == "--list-devices") {
            o->listDevices = true;
        } else if (arg == "--dsd") {
            if (!(v = value("--dsd")))
                break;
            if (std::strcmp(v, "native") == 0)
                o->dsd = 1;
            else if (std::strcmp(v, "dop") == 0)
                o->dsd = 0;
            else if (std::strcmp(v, "pcm") == 0)
                o->dsd = 2;
            else
                break;
        } else if (arg == "--ram") {
            o->ram = 1;
        } else if (arg == "--repeat") {
            if (!(v = value("--repeat")))
                break;
            const std::string mode = v;
            if (mode == "off")
                o->repeat = 0;
            else if (mode == "title")
                o->repeat = 1;
            else if (mode == "playlist")
                o->repeat = 2;
            else
                break;
        } else if (arg == "--shuffle") {
            o->shuffle = 1;
        } else if (arg == "--mp3-gapless") {
            o->gapless = 1;
        } else if (arg.rfind("--mp3-gapless=", 0) == 0) {
            o->gapless = 1;
            try {
                o->gaplessDb = std::stoi(arg.substr(14));
            } catch (...) {
                break;
            }
            o->gaplessDbGiven = true;
        } else if (arg == "--save") {
            if (!(v = value("--save")))
                break;
            o->save = v;
        } else if (arg == "--list") {
            o->list = true;
        } else if (arg == "--quiet") {
            o->quiet = true;
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            PrintErr("velmar-play: unknown option " + arg);
            *exitStatus = Usage(stderr, 2);
            return false;
        } else {
            o->inputs.push_back(arg == "--" && i + 1 < argc ? argv[++i] : arg);
            continue;
        }
        continue;
    }
    if (o->inputs.empty() && !o->listDevices) {
        *exitStatus = Usage(stderr, 2);
        return false;
    }
    return true;
}

bool IsCaptureName(const std::u16string& name)
{
    return name.rfind(u"File capture", 0) == 0;
}

// The first device by name that opens; the capture devices only when nothing else does.
std::u16string DefaultDevice()
{
    std::unique_ptr<CDevNameInfo> devices;
    if (TkEnumerateDevices(&devices) != kTkOk)
        return {};
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < devices->GetCount(); ++i)
        names.push_back(devices->GetName(i));
    std::sort(names.begin(), names.end(), NaturalLess);
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::u16string& name : names) {
            if (IsCaptureName(name) == (pass == 1) && TkProbeDevice(name))
                return name;
        }
    }
    return {};
}

// A folder's playable files and playlists, at any depth, in natural order.
std::vector<std::u16string> FolderContents(const std::filesystem::path& folder)
{
    std::vector<std::u16string> paths;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::u16string path = Utf8ToUtf16(it->path().string());
        if (TkIsSupportedFile(path) || TkIsPlaylistFile(path))
            paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end(), NaturalLess);
    return paths;
}

// Whether a track's source delivers DSD; asked once per file.
bool IsDsd(const TrackInfo& track)
{
    static std::map<std::u16string, bool> known;
    const auto it = known.find(track.path);
    if (it != known.end())
        return it->second;
    std::int32_t flag = 0;
    std::unique_ptr<CMusicData> source = CreateSourceForFile(track.path, Toolkit().plugins);
    OpenParams params;
    params.path = track.path;
    if (!source || source->Open(params) != kMdOk || source->GetDsdFlag(&flag) != kMdOk)
        flag = 0;
    return known[track.path] = flag != 0;
}

// DSD formats count words: the rate of the bit stream is the word rate times
// the DSD bits a word carries (32 native, 16 over PCM).
std::uint32_t DisplayRate(const TrackInfo& track)
{
    if (!IsDsd(track))
        return track.format.nSamplesPerSec;
    return track.format.nSamplesPerSec * (track.format.wBitsPerSample == 32 ? 32u : 16u);
}

std::string FormatName(const TrackInfo& track)
{
    return Utf16ToUtf8(track.typeName) + " " + std::to_string(DisplayRate(track)) + " Hz";
}

void PrintRows(ConsoleList& list)
{
    auto playlist = TkGetPlaylist();
    const auto rows = list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TrackInfo track;
        (*playlist)->GetTrack(static_cast<std::int32_t>(i), track);
        std::printf("%zu\t%s\t%s\t%s\t%s\t%u\n", i + 1, Utf16ToUtf8(rows[i].texts[1]).c_str(),
                    Utf16ToUtf8(rows[i].texts[2]).c_str(), Utf16ToUtf8(rows[i].texts[3]).c_str(),
                    Utf16ToUtf8(track.typeName).c_str(), DisplayRate(track));
    }
}

std::string Clock2(std::int64_t s)
{
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return buf;
}

// Raw key input while the player runs; restored on exit.
class Terminal {
public:
    Terminal()
    {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~Terminal()
    {
        if (active_)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    bool Active() const { return active_; }
    // One key, waiting at most ms; 0 for none. Arrows come as 'L' and 'R'.
    int ReadKey(int ms)
    {
        if (!active_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return 0;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return 0;
        char buf[8] = {};
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0)
            return 0;
        if (n >= 3 && buf[0] == 27 && buf[1] == '[')
            return buf[2] == 'C' ? 'R' : buf[2] == 'D' ? 'L' : 0;
        return buf[0];
    }

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    int exitStatus = 0;
    if (!ParseOptions(argc, argv, &options, &exitStatus))
        return exitStatus;

    ConsoleErrors errors;
    SetAppErrorManager(&errors);
    SetAppMessageBox(&errors);
    ConsoleCallback callback;
    ConsoleList list;
    int viewWindow = 0;
    TkInitParams params{&callback, &list, &list, &viewWindow};
    if (TkInitialize(&params) != kTkOk) {
        PrintErr("velmar-play: the playback toolkit did not start");
        return 1;
    }
    struct Shutdown {
        ~Shutdown()
        {
            TkTerminate();
            SetAppErrorManager(nullptr);
            SetAppMessageBox(nullptr);
        }
    } shutdown;

    if (options.listDevices) {
        std::unique_ptr<CDevNameInfo> devices;
        if (TkEnumerateDevices(&devices) != kTkOk)
            return 1;
        for (std::size_t i = 0; i < devices->GetCount(); ++i)
            std::printf("%s\n", Utf16ToUtf8(devices->GetName(i)).c_str());
        return 0;
    }

    const auto config = ReadConfig();
    TkEngineSettings settings;
    settings.device = options.device.empty()
                          ? Utf8ToUtf16(config.count("Device") ? config.at("Device") : "")
                          : Utf8ToUtf16(options.device);
    settings.mp3Gapless = options.gapless >= 0
                              ? options.gapless == 1
                              : config.count("Mp3Gapless") && config.at("Mp3Gapless") == "true";
    settings.thrGapless =
        options.gaplessDbGiven ? options.gaplessDb : ConfigInt(config, "ThrGapless", -45);
    settings.decodeMode = options.dsd >= 0 ? options.dsd : ConfigInt(config, "DecodeMode", 0);
    settings.ramMode = options.ram >= 0 ? options.ram : ConfigInt(config, "RamMode", 0);
    settings.bufferMs = ConfigInt(config, "BufferMs", 0);
    const int repeat = options.repeat >= 0 ? options.repeat : ConfigInt(config, "RepeatMode", 0);
    const bool shuffle =
        options.shuffle >= 0 ? options.shuffle == 1 : ConfigInt(config, "ShuffleMode", 0) == 1;

    for (const std::string& input : options.inputs) {
        std::error_code ec;
        const std::u16string path = Utf8ToUtf16(input);
        if (std::filesystem::is_directory(input, ec))
            TkAddFileList(FolderContents(input));
        else
            TkAddFileList({path});
    }
    const int loadErrors = errors.count;
    auto playlist = TkGetPlaylist();

    if (!options.save.empty()) {
        ArgumentDialogs dialogs(Utf8ToUtf16(options.save));
        TkSetFileDialogs(&dialogs);
        const std::int32_t saved = TkSavePlaylist();
        TkSetFileDialogs(nullptr);
        if (saved != kTkOk)
            return 1;
    }
    if (options.list) {
        PrintRows(list);
        return loadErrors == 0 ? 0 : 1;
    }
    if ((*playlist)->GetCount() == 0) {
        PrintErr("velmar-play: nothing to play");
        return 1;
    }
    if (settings.device.empty())
        settings.device = DefaultDevice();
    if (settings.device.empty()) {
        PrintErr("velmar-play: no output device can be opened");
        return 1;
    }
    // With restart, so the player takes the data handling mode (--ram) as well.
    TkApplySettings(settings, true);
    TkSetRepeatMode(static_cast<std::uint32_t>(std::clamp(repeat, 0, 2)));
    TkSetShuffle(shuffle);
    if (TkPlay() != kTkOk) {
        PrintErr("velmar-play: playback did not start");
        return 1;
    }

    Terminal terminal;
    const bool statusLine = !options.quiet;
    const bool tty = ::isatty(STDOUT_FILENO) != 0;
    const auto startTime = Clock::now();
    bool quit = false;
    std::string lastStatus;
    while (!quit) {
        const int key = terminal.ReadKey(100);
        std::int32_t elapsed = 0;
        std::int32_t index = -1;
        std::uint32_t length = 0;
        bool paused = false;
        bool newTrack = false;
        int started = 0;
        Clock::time_point lastChange;
        {
            std::lock_guard lock(callback.mutex_);
            elapsed = callback.elapsed;
            index = callback.index;
            length = callback.length;
            paused = callback.paused;
            newTrack = callback.newTrack;
            callback.newTrack = false;
            started = callback.started;
            lastChange = callback.lastChange;
        }
        switch (key) {
            case ' ':
                TkPause();
                break;
            case 'n':
                TkNext();
                break;
            case 'p':
                TkPrevious();
                break;
            case 'R':
                TkSeek(static_cast<std::uint32_t>(std::min<std::int64_t>(elapsed + 10, length)));
                break;
            case 'L':
                TkSeek(static_cast<std::uint32_t>(std::max(elapsed - 10, 0)));
                break;
            case 'q':
                TkStop();
                quit = true;
                break;
            default:
                break;
        }
        if (statusLine && index >= 0 && (tty || newTrack)) {
            TrackInfo track;
            (*playlist)->GetTrack(index, track);
            const char* mode = !IsDsd(track)              ? "PCM"
                               : settings.decodeMode == 1 ? "DSD Native"
                               : settings.decodeMode == 2 ? "DSD to PCM"
                                                          : "DSD over PCM";
            std::string artistTitle = Utf16ToUtf8(RowTitleText(track));
            if (!track.artist.empty())
                artistTitle = Utf16ToUtf8(RowArtistText(track)) + " - " + artistTitle;
            const std::string status =
                Clock2(elapsed) + " / " + Clock2(length) + "  [" + std::to_string(index + 1) + "/" +
                std::to_string((*playlist)->GetCount()) + "]  " + artistTitle + "  (" +
                FormatName(track) + ", " + mode + ")" + (paused ? "  paused" : "");
            std::lock_guard lock(g_printLock);
            if (tty) {
                if (status != lastStatus)
                    std::printf("\r\033[K%s", status.c_str());
            } else {
                std::printf("%s\n", status.c_str());
            }
            std::fflush(stdout);
            lastStatus = status;
        }
        // Done when the player has stayed stopped for a moment after its last report.
        const auto now = Clock::now();
        const bool settled = now - lastChange > std::chrono::milliseconds(700);
        if (Toolkit().playState == 0 && settled &&
            (started > 0 || now - startTime > std::chrono::seconds(5)))
            break;
    }
    if (tty && statusLine)
        std::printf("\n");

    // Wait for the stop to land before shutting down.
    for (int i = 0; i < 50 && Toolkit().playState != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    bool allPlayed = errors.count == 0 && !quit;
    for (std::int32_t i = 0; i < (*playlist)->GetCount(); ++i) {
        TrackInfo track;
        (*playlist)->GetTrack(i, track);
        if (track.unplayable != 0)
            allPlayed = false;
    }
    {
        std::lock_guard lock(callback.mutex_);
        if (callback.unplayable > 0 || callback.started == 0)
            allPlayed = false;
    }
    return allPlayed ? 0 : 1;
}
