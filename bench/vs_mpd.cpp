// velmar-play and MPD side by side, each playing the same file into its own
// instance of the same paced test DAC (speed 1): CPU per second of playback,
// context switches per second, the play command to the first byte at the DAC
// and the peak memory, with the ratios velmar / MPD.
//
// Two sets of figures:
// - playback ("cpu%", "cs/s"): from the first byte at the DAC to the end,
//   divided by the track's length. velmar-play's end is its exit, so its
//   settling and exit are counted; MPD's end is its leaving the play state.
//   CPU is the process's own clock; switches are summed over the threads
//   alive at the start of the window (and for MPD at its end).
// - the whole run ("run_cpu%"): velmar-play as a process from its start (it
//   plays what it is given at once: plug-in loading, device enumeration and
//   the file's opening included), MPD from its play command (a daemon's
//   start-up and database update left out).
// MPD runs with a private configuration, music folder, state and socket in a
// temporary folder and is driven over its own protocol; it needs Debian's mpd
// package.
//
// VELMAR_BENCH_SECONDS sets the track length (default 30).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FolderChanges.h"
#include "plugins/DsdFixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int TrackSeconds()
{
    const char* text = std::getenv("VELMAR_BENCH_SECONDS");
    const int s = text ? std::atoi(text) : 30;
    return s > 0 ? s : 30;
}

const fs::path& Folder()
{
    // Never destroyed: the exit handler that removes the folder runs after
    // the statics' destructors.
    static const fs::path* const folder = [] {
        const auto* f = new fs::path(fs::temp_directory_path() /
                                     ("velmar-vs-mpd-" + std::to_string(::getpid())));
        fs::create_directories(*f / "music");
        fs::create_directories(*f / "home");
        // The fixtures and recordings are large: gone with the benchmark.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        return f;
    }();
    return *folder;
}

// Two DACs of one configuration, each with its own recording.
void WriteAlsaConfiguration()
{
    std::ofstream conf(Folder() / "alsa.conf");
    conf << "</usr/share/alsa/alsa.conf>\n"
         << "pcm_type.velmartest { lib \"" << VELMAR_TEST_DAC_MODULE << "\" }\n";
    for (const char* name : {"bench_velmar", "bench_mpd"}) {
        conf << "pcm." << name << " { type velmartest formats \"S32_LE DSD_U32_BE\" "
             << "rate_min 44100 rate_max 384000 channels 2 speed 1 record \""
             << (Folder() / (std::string(name) + ".raw")).string() << "\" }\n";
    }
    conf << "velmar.outputs { bench_velmar \"Bench DAC\" }\n";
    ::setenv("ALSA_CONFIG_PATH", (Folder() / "alsa.conf").c_str(), 1);
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A stereo WAV of a few tones and some noise, so that a coder has work.
void WriteWav(const fs::path& path, std::uint32_t rate, int bits, int seconds)
{
    const std::uint64_t frames = std::uint64_t(rate) * std::uint64_t(seconds);
    const int bytes = bits / 8;
    std::vector<std::uint8_t> data;
    data.reserve(frames * 2 * std::size_t(bytes) + 44);
    std::uint32_t noise = 12345;
    const double full = std::ldexp(1.0, bits - 1) - 1;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 0.3 * std::sin(2 * M_PI * (440 + 110 * c) * t) +
                             0.2 * std::sin(2 * M_PI * 3520 * t) +
                             0.05 * (double(noise >> 8) / double(1u << 24) - 0.5);
            PutLe(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * full)), bytes);
        }
    }
    std::vector<std::uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    PutLe(file, std::uint32_t(36 + data.size()), 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(file, 16, 4);
    PutLe(file, 1, 2);
    PutLe(file, 2, 2);
    PutLe(file, rate, 4);
    PutLe(file, rate * 2 * std::uint32_t(bytes), 4);
    PutLe(file, std::uint32_t(2 * bytes), 2);
    PutLe(file, std::uint32_t(bits), 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutLe(file, std::uint32_t(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

void WriteDsf(const fs::path& path, std::uint32_t rate, int seconds)
{
    const velmar::test::DsdStream stream =
        velmar::test::MakeStream(2, std::size_t(rate / 8) * std::size_t(seconds), rate, 3);
    const std::vector<std::uint8_t> bytes = velmar::test::BuildDsf(stream);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Format {
    const char* file;
    const char* velmarDsd;  // --dsd value, or null
    bool mpdDop;
    double deviceBytesPerSecond;  // 2 channels of S32_LE, or of DSD_U32_BE
};

const Format kFormats[] = {
    {"wav44.wav", nullptr, false, 44100 * 8}, {"wav192.wav", nullptr, false, 192000 * 8},
    {"mp3.mp3", nullptr, false, 44100 * 8},   {"dsd64.dsf", "native", false, 2822400 / 4},
    {"dsd64.dsf", "dop", true, 176400 * 8},   {"dsd256.dsf", "native", false, 11289600 / 4},
};

// The device got the whole track (an MP3's trimmed edges aside).
bool PlayedAll(const fs::path& record, const Format& f)
{
    std::error_code ec;
    const auto size = fs::file_size(record, ec);
    return !ec && double(size) >= 0.99 * f.deviceBytesPerSecond * TrackSeconds();
}

bool MakeFixtures()
{
    static const bool made = [] {
        const int s = TrackSeconds();
        const fs::path m = Folder() / "music";
        WriteWav(m / "wav44.wav", 44100, 16, s);
        WriteWav(m / "wav192.wav", 192000, 24, s);
        WriteWav(Folder() / "mp3src.wav", 44100, 16, s);
        const std::string lame = "lame --quiet -b 320 '" + (Folder() / "mp3src.wav").string() +
                                 "' '" + (m / "mp3.mp3").string() + "'";
        WriteDsf(m / "dsd64.dsf", 2822400, s);
        WriteDsf(m / "dsd256.dsf", 11289600, s);
        return std::system(lame.c_str()) == 0;
    }();
    return made;
}

struct Figures {
    double cpuPercent = 0;  // of one core, per second of playback, from the first byte
    double switchesPerSecond = 0;
    double runCpuPercent = 0;  // the whole run, per second of playback
    double startCpuMs = 0;     // CPU used up to the first byte
    double firstByteMs = 0;
    double peakMiB = 0;
    bool ok = false;
};

// CPU time of a whole process (its ended threads too), context switches of
// the threads it has now, and its peak memory.
struct ThreadTotals {
    double cpuSeconds = 0;
    long switches = 0;
    double peakMiB = 0;
};

ThreadTotals ReadThreads(pid_t pid)
{
    ThreadTotals t;
    clockid_t clock;
    timespec ts{};
    if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &ts) == 0)
        t.cpuSeconds = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                t.switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            t.peakMiB = double(std::stol(line.substr(6))) / 1024;
    }
    return t;
}

// Waits until the recording holds a byte, watching its folder; ms since start.
class FirstByteWatch {
public:
    explicit FirstByteWatch(fs::path file) : file_(std::move(file)), changes_(file_.parent_path())
    {
    }
    std::optional<double> Wait(Clock::time_point start, int timeoutMs)
    {
        const bool seen = changes_.WaitUntil(
            [&] {
                std::error_code ec;
                return fs::exists(file_, ec) && fs::file_size(file_, ec) > 0 && !ec;
            },
            timeoutMs);
        if (!seen)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

private:
    fs::path file_;
    velmar::bench::CFolderChanges changes_;
};

Figures RunVelmar(const Format& f)
{
    Figures out;
    const fs::path record = Folder() / "bench_velmar.raw";
    fs::remove(record);
    FirstByteWatch watch(record);
    const std::string device = "Bench DAC (bench_velmar)";
    const std::string file = (Folder() / "music" / f.file).string();
    const std::string home = (Folder() / "home").string();
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<const char*> args = {VELMAR_PLAY_BIN, "--quiet", "--device", device.c_str()};
        if (f.velmarDsd) {
            args.push_back("--dsd");
            args.push_back(f.velmarDsd);
        }
        args.push_back(file.c_str());
        args.push_back(nullptr);
        ::execv(VELMAR_PLAY_BIN, const_cast<char* const*>(args.data()));
        ::_exit(127);
    }
    const std::optional<double> first = watch.Wait(start, 10000);
    const ThreadTotals atFirst = ReadThreads(pid);
    int status = 0;
    rusage usage{};
    // The peak of its own memory: ru_maxrss would count the bench's pages the
    // forked child held before its exec.
    double peak = atFirst.peakMiB;
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        peak = std::max(peak, ReadThreads(pid).peakMiB);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const long switches = usage.ru_nvcsw + usage.ru_nivcsw;
    const double seconds = TrackSeconds();
    out.cpuPercent = std::max(0.0, cpu - atFirst.cpuSeconds) / seconds * 100;
    out.switchesPerSecond = double(std::max(0L, switches - atFirst.switches)) / seconds;
    out.runCpuPercent = cpu / seconds * 100;
    out.startCpuMs = atFirst.cpuSeconds * 1000;
    out.firstByteMs = first.value_or(-1);
    out.peakMiB = peak;
    out.ok =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 && first.has_value() && PlayedAll(record, f);
    return out;
}

// ---- MPD -------------------------------------------------------------------

class MpdClient {
public:
    bool Connect(const fs::path& socketPath, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                // An idle wait is given up after a while (then "noidle").
                timeval tv{2, 0};
                ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                return Line().rfind("OK MPD", 0) == 0;
            }
            ::close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the daemon starts
        }
        return false;
    }
    ~MpdClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void Send(const std::string& command)
    {
        const std::string line = command + "\n";
        (void)!::write(fd_, line.data(), line.size());
    }
    // The answer up to OK or ACK.
    std::string Answer()
    {
        std::string all;
        for (;;) {
            const std::string line = Line();
            if (timedOut_)
                return all;
            if (line.empty() || line == "OK" || line.rfind("ACK", 0) == 0)
                return all + line;
            all += line + "\n";
        }
    }
    // Waits for a change of the player's state, at most about two seconds.
    void IdlePlayer()
    {
        Send("idle player");
        Answer();
        if (timedOut_) {
            timedOut_ = false;
            Send("noidle");
            Answer();
            timedOut_ = false;
        }
    }
    std::string Command(const std::string& command)
    {
        Send(command);
        return Answer();
    }

private:
    std::string Line()
    {
        std::string line;
        char c;
        for (;;) {
            const ssize_t n = ::read(fd_, &c, 1);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                timedOut_ = true;
                return line;
            }
            if (n != 1)
                return line;
            if (c == '\n')
                return line;
            line += c;
        }
    }
    int fd_ = -1;
    bool timedOut_ = false;
};

Figures RunMpd(const Format& f)
{
    Figures out;
    const fs::path dir = Folder() / "mpd";
    fs::create_directories(dir / "playlists");
    const fs::path socketPath = dir / "socket";
    fs::remove(socketPath);
    {
        std::ofstream conf(dir / "mpd.conf");
        conf << "music_directory \"" << (Folder() / "music").string() << "\"\n"
             << "playlist_directory \"" << (dir / "playlists").string() << "\"\n"
             << "db_file \"" << (dir / "db").string() << "\"\n"
             << "state_file \"" << (dir / "state").string() << "\"\n"
             << "pid_file \"" << (dir / "pid").string() << "\"\n"
             << "log_file \"" << (dir / "log").string() << "\"\n"
             << "bind_to_address \"" << socketPath.string() << "\"\n"
             << "auto_update \"no\"\nzeroconf_enabled \"no\"\n"
             << "input {\n  plugin \"curl\"\n  enabled \"no\"\n}\n"
             << "audio_output {\n  type \"alsa\"\n  name \"bench\"\n  device \"bench_mpd\"\n"
             << "  auto_resample \"no\"\n  auto_channels \"no\"\n  auto_format \"no\"\n"
             << "  mixer_type \"none\"\n  dop \"" << (f.mpdDop ? "yes" : "no") << "\"\n}\n";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string conf = (dir / "mpd.conf").string();
        ::execlp("mpd", "mpd", "--no-daemon", conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    MpdClient mpd;
    if (mpd.Connect(socketPath, 10000)) {
        mpd.Command("update");
        // The update is done when the database has the file.
        for (int i = 0; i < 500; ++i) {
            if (mpd.Command(std::string("add \"") + f.file + "\"").rfind("ACK", 0) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const fs::path record = Folder() / "bench_mpd.raw";
        fs::remove(record);
        FirstByteWatch watch(record);
        const ThreadTotals before = ReadThreads(pid);
        const auto start = Clock::now();
        mpd.Command("play");
        const std::optional<double> first = watch.Wait(start, 10000);
        const ThreadTotals atFirst = ReadThreads(pid);
        // Playing until the state leaves play.
        for (;;) {
            const std::string status = mpd.Command("status");
            if (status.find("state: play") == std::string::npos)
                break;
            mpd.IdlePlayer();
        }
        const ThreadTotals after = ReadThreads(pid);
        const double seconds = TrackSeconds();
        out.cpuPercent = (after.cpuSeconds - atFirst.cpuSeconds) / seconds * 100;
        out.switchesPerSecond = double(after.switches - atFirst.switches) / seconds;
        out.runCpuPercent = (after.cpuSeconds - before.cpuSeconds) / seconds * 100;
        out.startCpuMs = (atFirst.cpuSeconds - before.cpuSeconds) * 1000;
        out.firstByteMs = first.value_or(-1);
        out.peakMiB = after.peakMiB;
        out.ok = first.has_value() && PlayedAll(record, f);
    }
    // A private instance with nothing to save: ended at once.
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

void BM_SideBySide(benchmark::State& state)
{
    const Format& f = kFormats[state.range(0)];
    WriteAlsaConfiguration();
    if (!MakeFixtures()) {
        state.SkipWithError("cannot make the fixtures (lame)");
        return;
    }
    Figures v;
    Figures m;
    // Repetitions alternate which goes first, so a warming cache favours neither.
    static int runs = 0;
    const bool velmarFirst = runs++ % 2 == 0;
    for (auto _ : state) {
        if (velmarFirst) {
            v = RunVelmar(f);
            m = RunMpd(f);
        } else {
            m = RunMpd(f);
            v = RunVelmar(f);
        }
    }
    if (!v.ok || !m.ok) {
        state.SkipWithError(!v.ok ? "velmar-play failed" : "mpd failed");
        return;
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["v_cpu%"] = v.cpuPercent;
    state.counters["mpd_cpu%"] = m.cpuPercent;
    state.counters["cpu_ratio"] = ratio(v.cpuPercent, m.cpuPercent);
    state.counters["v_cs/s"] = v.switchesPerSecond;
    state.counters["mpd_cs/s"] = m.switchesPerSecond;
    state.counters["cs_ratio"] = ratio(v.switchesPerSecond, m.switchesPerSecond);
    state.counters["v_run_cpu%"] = v.runCpuPercent;
    state.counters["mpd_run_cpu%"] = m.runCpuPercent;
    state.counters["run_ratio"] = ratio(v.runCpuPercent, m.runCpuPercent);
    state.counters["v_start_cpu_ms"] = v.startCpuMs;
    state.counters["mpd_start_cpu_ms"] = m.startCpuMs;
    state.counters["v_first_ms"] = v.firstByteMs;
    state.counters["mpd_first_ms"] = m.firstByteMs;
    state.counters["first_ratio"] = ratio(v.firstByteMs, m.firstByteMs);
    state.counters["v_peak_MiB"] = v.peakMiB;
    state.counters["mpd_peak_MiB"] = m.peakMiB;
    state.SetLabel(std::string(f.file) + (f.velmarDsd ? std::string(" ") + f.velmarDsd : ""));
}

// 0 WAV 44.1/16, 1 WAV 192/24, 2 MP3 320k, 3 DSD64 native, 4 DSD64 DoP, 5 DSD256 native.
BENCHMARK(BM_SideBySide)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
