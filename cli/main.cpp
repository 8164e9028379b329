// velmar-play: the player on the command line, driving the same toolkit
// calls as the GUI.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include "cli/CliOptions.h"
#include "cli/InputFiles.h"
#include "cli/StatusText.h"
#include "cli/TerminalSession.h"
#include "core/AppErrorManager.h"
#include "output/CDevNameInfo.h"
#include "platform/AppFolders.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"
#include "toolkit/CMemoryListControl.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/DefaultDevice.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/PlaylistRows.h"
#include "toolkit/Toolkit.h"

namespace {

using namespace velmar;
using namespace velmar::cli;
using Clock = std::chrono::steady_clock;

std::mutex g_printLock;
// Standard output or error went away (a closed pipe): the run ends quietly.
std::atomic<bool> g_outputGone{false};

void WriteTo(FILE* stream, const std::string& text)
{
    if (g_outputGone.load())
        return;
    if (std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0) {
        if (errno == EPIPE)
            g_outputGone.store(true);
    }
}

void PrintErr(const std::string& text)
{
    std::lock_guard lock(g_printLock);
    WriteTo(stderr, std::string(kProgram) + ": " + EscapeControls(text) + "\n");
}

void PrintOut(const std::string& text)
{
    std::lock_guard lock(g_printLock);
    WriteTo(stdout, text);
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

// The player has finished when it stays stopped this long after its last report.
constexpr int kSettleMs = 700;

class ConsoleCallback : public ITkCallback {
public:
    void OnBeforePlay() override {}
    void OnPlayStateChanged(std::int32_t kind, std::intptr_t data) override
    {
        std::lock_guard lock(mutex_);
        lastChange = Clock::now();
        if (kind == kPlayStatePlaying) {
            std::unique_ptr<PlayingInfo> info(reinterpret_cast<PlayingInfo*>(data));
            index = info->index;
            length = info->lengthSeconds;
            elapsed = 0;
            ++started;
            newTrack = true;
        } else if (kind == kPlayStateStopped) {
            ++stops;
        } else if (kind == kPlayStatePause) {
            paused = data == 0;
        }
        TerminalSession::Wake();
    }
    void OnPlayTime(std::int32_t track, std::int32_t) override
    {
        {
            std::lock_guard lock(mutex_);
            if (elapsed == track)
                return;  // the status line shows whole seconds
            elapsed = track;
        }
        TerminalSession::Wake();
    }
    void OnPlaylistChanged(std::int32_t) override {}
    void OnReservedFlag(bool) override {}
    void OnReserved() override {}
    void OnTrackTitle(std::u16string* title, bool) override
    {
        std::unique_ptr<std::u16string> owned(title);
        {
            std::lock_guard lock(mutex_);
            ++unplayable;
            lastChange = Clock::now();
        }
        PrintErr("cannot play " + Utf16ToUtf8(*owned));
        TerminalSession::Wake();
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

// How long the main loop may sleep: the player's reports wake it, so while
// playing it wakes once a second at most for nothing; once stopped, until
// the stop has settled (or the first track had its chance to start).
int WaitLimitMs(ConsoleCallback& callback, Clock::time_point startTime)
{
    if (Toolkit().playState != 0)
        return 1000;
    const auto now = Clock::now();
    Clock::time_point until;
    {
        std::lock_guard lock(callback.mutex_);
        until = callback.lastChange + std::chrono::milliseconds(kSettleMs);
        if (callback.started == 0)
            until = std::max(until, startTime + std::chrono::seconds(5));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 1, 1000));
}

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

bool IsCaptureName(const std::u16string& name)
{
    return name.rfind(u"File capture", 0) == 0;
}

// The first device by name that opens; the capture devices only when nothing else does.
std::u16string DefaultDevice()
{
    return TkChooseDefaultDevice(
        [](const std::u16string& name) { return TkProbeDevice(name) != 0; });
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
    if (!source || source->Open(params) != SourceResult::Ok ||
        source->GetDsdFlag(&flag) != SourceResult::Ok)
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

std::vector<std::u16string> DeviceNames()
{
    std::vector<std::u16string> names;
    std::unique_ptr<CDevNameInfo> devices;
    if (TkEnumerateDevices(&devices) != kTkOk)
        return names;
    for (std::size_t i = 0; i < devices->GetCount(); ++i)
        names.push_back(devices->GetName(i));
    return names;
}

std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text)
        c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    return text;
}

// The device of that name: exact, else the one that matches without regard
// to case. Empty when none or several match (then *several is set).
std::u16string MatchDevice(const std::vector<std::u16string>& names, const std::u16string& wanted,
                           bool* several)
{
    *several = false;
    if (std::find(names.begin(), names.end(), wanted) != names.end())
        return wanted;
    std::u16string found;
    int matches = 0;
    for (const std::u16string& name : names) {
        if (Lower(name) == Lower(wanted)) {
            found = name;
            ++matches;
        }
    }
    *several = matches > 1;
    return matches == 1 ? found : std::u16string();
}

void PrintRows(ConsoleList& list)
{
    auto playlist = TkGetPlaylist();
    const auto rows = list.Rows();
    for (std::size_t i = 0; i < rows.size() && !g_outputGone.load(); ++i) {
        TrackInfo track;
        (*playlist)->GetTrack(static_cast<std::int32_t>(i), track);
        std::string line = std::to_string(i + 1);
        for (int column = 1; column <= 3; ++column)
            line += "\t" + EscapeControls(Utf16ToUtf8(rows[i].texts[column]));
        line +=
            "\t" + Utf16ToUtf8(track.typeName) + "\t" + std::to_string(DisplayRate(track)) + "\n";
        PrintOut(line);
    }
}

constexpr const char* kKeyHelp =
    "keys: space pause/resume, n next, p previous, left/right seek 10 s, h or ? this help, "
    "q quit";

std::string StatusLine(const TrackInfo& track, std::int32_t index, std::int32_t count,
                       std::int32_t elapsed, std::uint32_t length, bool paused, int decodeMode)
{
    const char* mode = !IsDsd(track)     ? "PCM"
                       : decodeMode == 1 ? "DSD Native"
                       : decodeMode == 2 ? "DSD to PCM"
                                         : "DSD over PCM";
    std::string artistTitle = Utf16ToUtf8(RowTitleText(track));
    if (!track.artist.empty())
        artistTitle = Utf16ToUtf8(RowArtistText(track)) + " - " + artistTitle;
    return ClockText(elapsed) + " / " + ClockText(length) + "  [" + std::to_string(index + 1) +
           "/" + std::to_string(count) + "]  " + EscapeControls(artistTitle) + "  (" +
           FormatName(track) + ", " + mode + ")" + (paused ? "  paused" : "");
}

}  // namespace

int main(int argc, char** argv)
{
    // A closed pipe shows as a failed write, which ends the run quietly.
    ::signal(SIGPIPE, SIG_IGN);
    const ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.showVersion) {
        PrintOut(std::string(version::kProductName) + " " + version::kFileVersion + "\n");
        return 0;
    }
    if (!parsed.run) {
        PrintOut(parsed.out);
        std::lock_guard lock(g_printLock);
        WriteTo(stderr, parsed.err);
        return parsed.status;
    }
    const Options& options = parsed.options;

    ConsoleErrors errors;
    SetAppErrorManager(&errors);
    SetAppMessageBox(&errors);
    ConsoleCallback callback;
    ConsoleList list;
    int viewWindow = 0;
    TkInitParams params{&callback, &list, &list, &viewWindow};
    if (TkInitialize(&params) != kTkOk) {
        PrintErr("the playback toolkit did not start");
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
        const std::vector<std::u16string> names = DeviceNames();
        if (names.empty()) {
            PrintErr("no output devices found");
            return 1;
        }
        for (const std::u16string& name : names)
            PrintOut(EscapeControls(Utf16ToUtf8(name)) + "\n");
        return g_outputGone.load() ? 128 + SIGPIPE : 0;
    }

    if (!options.save.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(options.save, ec)) {
            PrintErr("--save: '" + options.save + "' is a folder");
            return 2;
        }
    }

    const auto config = ReadConfig();
    TkEngineSettings settings;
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

    // A named device must exist before anything is read; a wrong name is a usage error.
    std::vector<std::u16string> names;
    if (!options.device.empty() && !options.list) {
        names = DeviceNames();
        bool several = false;
        settings.device = MatchDevice(names, Utf8ToUtf16(options.device), &several);
        if (settings.device.empty()) {
            PrintErr("--device: " +
                     std::string(several ? "several devices are named '" : "no device named '") +
                     options.device + "' (--device help lists them)");
            return 2;
        }
    }

    const InputPaths inputs = CollectInputs(options.inputs);
    for (const std::string& problem : inputs.problems)
        PrintErr(problem);
    for (const auto& group : inputs.groups)
        TkAddFileList(group);
    const int loadErrors = errors.count + static_cast<int>(inputs.problems.size());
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
        if (g_outputGone.load())
            return 128 + SIGPIPE;
        return loadErrors == 0 ? 0 : 1;
    }
    if ((*playlist)->GetCount() == 0) {
        PrintErr("nothing to play");
        return 1;
    }

    bool chosenByDefault = false;
    if (settings.device.empty()) {
        const std::u16string configured =
            Utf8ToUtf16(config.count("Device") ? config.at("Device") : "");
        if (!configured.empty()) {
            names = DeviceNames();
            bool several = false;
            settings.device = MatchDevice(names, configured, &several);
            if (settings.device.empty())
                PrintErr("warning: the configured device '" + Utf16ToUtf8(configured) +
                         "' is not present; using the default device");
        }
    }
    if (settings.device.empty()) {
        settings.device = DefaultDevice();
        chosenByDefault = true;
    }
    if (settings.device.empty()) {
        PrintErr("no output device can be opened");
        return 1;
    }
    if (!options.quiet) {
        PrintErr("playing on '" + Utf16ToUtf8(settings.device) + "'");
        if (chosenByDefault && IsCaptureName(settings.device))
            PrintErr("no sound card found: the sound is written to files in " +
                     (DataFolder() / "capture").string());
    }
    // From here on an ending signal stops playback properly; keys are read.
    TerminalSession terminal(true);
    // With restart, so the player takes the data handling mode (--ram) as well.
    TkApplySettings(settings, true);
    TkSetRepeatMode(static_cast<std::uint32_t>(std::clamp(repeat, 0, 2)));
    TkSetShuffle(shuffle);
    if (TkPlay() != kTkOk) {
        PrintErr("playback did not start");
        return 1;
    }

    const bool statusLine = !options.quiet;
    const bool tty = ::isatty(STDOUT_FILENO) != 0;
    const auto startTime = Clock::now();
    bool quit = false;
    int endSignal = 0;
    bool drawn = false;  // a status line stands on the terminal without a line end
    std::string lastStatus;
    while (!quit && endSignal == 0 && !g_outputGone.load()) {
        // Reports wake the wait; a time-out only where the end is being judged.
        const TerminalEvents events = terminal.Wait(WaitLimitMs(callback, startTime));
        endSignal = events.endSignal;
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
        for (char key : events.keys) {
            if (endSignal != 0 || quit)
                break;
            switch (key) {
                case ' ':
                    TkPause();
                    break;
                case 'n':
                    TkNext();
                    break;
                case 'p':
                    // On the first track (without repeat) back to its start, as other players do.
                    if (repeat == 0 && (*playlist)->GetPosition() <= 0) {
                        elapsed = 0;
                        TkSeek(0);
                    } else {
                        TkPrevious();
                    }
                    break;
                case kKeyRight:
                    elapsed =
                        static_cast<std::int32_t>(std::min<std::int64_t>(elapsed + 10, length));
                    TkSeek(static_cast<std::uint32_t>(elapsed));
                    break;
                case kKeyLeft:
                    elapsed = std::max(elapsed - 10, 0);
                    TkSeek(static_cast<std::uint32_t>(elapsed));
                    break;
                case 'h':
                case '?':
                    PrintOut(std::string(drawn ? "\r\033[K" : "") + kKeyHelp + "\n");
                    drawn = false;
                    lastStatus.clear();
                    break;
                case 'q':
                    TkStop();
                    quit = true;
                    break;
                default:
                    break;
            }
        }
        if (events.resized)
            lastStatus.clear();
        const bool visible = tty && terminal.StatusLineVisible();
        if (statusLine && index >= 0 && (visible || (!tty && newTrack))) {
            TrackInfo track;
            (*playlist)->GetTrack(index, track);
            std::string status = StatusLine(track, index, (*playlist)->GetCount(), elapsed, length,
                                            paused, settings.decodeMode);
            if (tty) {
                // One cell short of the width, so the line never wraps.
                status = FitToColumns(status, std::max(terminal.Columns() - 1, 1));
                if (status != lastStatus) {
                    PrintOut("\r\033[K" + status);
                    drawn = true;
                }
            } else {
                PrintOut(status + "\n");
            }
            lastStatus = status;
        }
        // Done when the player has stayed stopped for a moment after its last report.
        const auto now = Clock::now();
        const bool settled = now - lastChange > std::chrono::milliseconds(kSettleMs);
        if (Toolkit().playState == 0 && settled &&
            (started > 0 || now - startTime > std::chrono::seconds(5)))
            break;
    }
    if (endSignal != 0 || g_outputGone.load())
        TkStop();
    if (drawn)
        PrintOut("\n");

    // Wait for the stop to land, so every output is closed before shutting down.
    for (int i = 0; i < 500 && Toolkit().playState != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    terminal.Restore();
    if (endSignal != 0)
        return 128 + endSignal;
    if (g_outputGone.load())
        return 128 + SIGPIPE;

    bool allPlayed = errors.count == 0 && loadErrors == 0;
    if (!quit) {
        for (std::int32_t i = 0; i < (*playlist)->GetCount(); ++i) {
            TrackInfo track;
            (*playlist)->GetTrack(i, track);
            if (track.unplayable != 0)
                allPlayed = false;
        }
    }
    {
        std::lock_guard lock(callback.mutex_);
        if (callback.unplayable > 0 || (callback.started == 0 && !quit))
            allPlayed = false;
    }
    return allPlayed ? 0 : 1;
}
