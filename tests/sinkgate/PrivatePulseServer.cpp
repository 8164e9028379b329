/*
 * Runs a PulseAudio daemon of its own for a test, with null sinks, configuration, socket and log
 * inside one folder. The constructor writes the files, starts the daemon, points this process at
 * it through PULSE_SERVER and polls until pactl gets an answer; a failure is left in error_ rather
 * than thrown. Later calls reach the daemon by signal or through pactl, which runs as a child
 * process with a time limit. A pid_ of -1 means that no daemon is running.
 */
#include "sinkgate/PrivatePulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velmar::test {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// until the spawn is done. The closing null ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Waits for a child with a time-out; its exit status, or -1 after killing it.
int WaitChild(pid_t pid, double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        int status = 0;
        // Does not block, so the deadline below stays in force. A child that ended by a signal
        // gives -1, just like one that timed out.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        // After the kill, a blocking waitpid collects the child so that no zombie remains.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A property value in double quotes inside the single-quoted module argument;
// the tests' descriptions hold neither kind of quote.
std::string Quoted(const std::string& v)
{
    return "\"" + v + "\"";
}

}  // namespace

// Returns the exit status and collects standard output alone. The result is -1 when the pipe or
// the start fails, the time runs out or a signal ends the program.
int RunProgram(const std::vector<std::string>& argv, double timeoutSeconds, std::string* out)
{
    int pipeFds[2];
    // Close-on-exec keeps the two pipe ends out of the child; the copy made on descriptor 1 does
    // not inherit the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = argv;
    std::vector<char*> p = Pointers(args);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, p[0], &actions, nullptr, p.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    // The programs used here write little; read until the pipe closes.
    std::string text;
    // A thread drains the pipe while WaitChild() polls, so a child with much output cannot block
    // on a full pipe. The read loop ends because the parent has already closed its own write end.
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
    });
    const int status = WaitChild(pid, timeoutSeconds);
    // The join comes before text is used, since the reader appends to it without a lock.
    reader.join();
    ::close(pipeFds[0]);
    if (out != nullptr)
        *out = text;
    return status;
}

PrivatePulseServer::PrivatePulseServer(const std::vector<Sink>& sinks)
{
    const auto home = dir_ / "home";
    const auto runtime = dir_ / "runtime";
    std::filesystem::create_directories(home / ".config" / "pulse");
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto socket = runtime / "native";
    {
        std::ofstream conf(dir_ / "daemon.conf");
        // The sinks below name no sample format, so they take s32le from here. Together with
        // avoid-resampling this lets 32-bit words at the sink's own rate pass unchanged.
        conf << "avoid-resampling = yes\n"
                "default-sample-format = s32le\n"
                "default-sample-rate = 44100\n"
                "high-priority = no\n"
                "realtime-scheduling = no\n";
    }
    {
        std::ofstream script(dir_ / "server.pa");
        // The first test sink, for example, gives sink_name=alpha rate=44100 channels=2 and
        // device.description="Alpha Sink". Extra properties follow the description after a space,
        // inside the same single quotes.
        for (const Sink& s : sinks) {
            // norewinds=1: without it the start of every stream is lost.
            script << "load-module module-null-sink sink_name=" << s.name << " rate=" << s.rate
                   << " channels=" << s.channels
                   << " norewinds=1 sink_properties='device.description=" << Quoted(s.description)
                   << (s.extraProperties.empty() ? "" : " ") << s.extraProperties << "'\n";
        }
        // Loaded last, so a client that can connect finds the sinks already there. Anonymous
        // access spares the clients an authentication cookie.
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket="
               << socket.string() << "\n";
    }
    // This is the daemon's whole environment, not an addition to ours, so the user's own
    // PulseAudio settings do not reach it.
    std::vector<std::string> env = {
        "HOME=" + home.string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "PULSE_CONFIG=" + (dir_ / "daemon.conf").string(),
        "PATH=" + std::string(::getenv("PATH") != nullptr ? ::getenv("PATH") : "/usr/bin:/bin"),
        "LANG=C",
    };
    // As root the server still runs as a per-user server when told so; it only
    // warns. --system=no keeps it from ever taking the system-wide role.
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "-F",
                                     (dir_ / "server.pa").string(),
                                     "--daemonize=no",
                                     "--system=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--log-target=stderr",
                                     "--log-level=notice"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // No pipe to the test: the server's output goes to a file of its folder.
    const std::string log = (dir_ / "server.log").string();
    // The actions run in the order they are added: descriptor 1 must be the log file before it is
    // copied to 2.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const int rc = ::posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // Makes Signal(), Hang() and Stop() do nothing on this object.
        pid_ = -1;
        error_ = "cannot start pulseaudio";
        return;
    }
    ::setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);

    // PULSE_SERVER is now set in this process, so pactl below and libpulse clients in the test
    // connect to the private socket.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        int status = 0;
        // The daemon has ended by itself. This call has collected it, so pid_ is cleared and the
        // log supplies the reason.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "pulseaudio ended: " + ReadAll(log);
            return;
        }
        if (RunProgram({"pactl", "info"}, 5.0) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid_ is kept here, so the destructor still stops a daemon that runs but never answered.
    error_ = "pulseaudio does not answer: " + ReadAll(log);
}

PrivatePulseServer::~PrivatePulseServer()
{
    Stop();
}

void PrivatePulseServer::Signal(int sig) const
{
    // The check matters because kill() with -1 would signal every process the user may signal.
    if (pid_ > 0)
        ::kill(pid_, sig);
}

bool PrivatePulseServer::Hang() const
{
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0)
        return false;
    // A stop signal takes effect when each thread next leaves the kernel; on
    // a busy machine that is later than the kill returns.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        int status = 0;
        // WUNTRACED makes waitpid report a stopped child, not only one that has ended.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (r == pid_ && WIFSTOPPED(status))
            return true;
        // Here the child has ended instead of stopping, or waitpid itself failed.
        if (r == pid_ || r < 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void PrivatePulseServer::Stop()
{
    // Lets Stop() be called more than once, as when a test stops the server before the destructor
    // does.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    // A daemon frozen by Hang() acts on SIGTERM only once it is continued, hence the SIGCONT
    // before it. After 5 seconds WaitChild() kills it.
    WaitChild(pid_, 5.0);
    pid_ = -1;
}

int PrivatePulseServer::Pactl(const std::vector<std::string>& args, std::string* out) const
{
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, 10.0, out);
}

// Returns the index of the null-sink module that made the sink, or -1 if pactl fails or no line
// matches.
int PrivatePulseServer::ModuleOfSink(const std::string& sinkName) const
{
    std::string text;
    if (Pactl({"list", "short", "modules"}, &text) != 0)
        return -1;
    std::istringstream lines(text);
    std::string line;
    // The closing space keeps "alpha" from matching "alpha2". The search adds a space to each
    // line, so a name at the very end is found too.
    const std::string key = "sink_name=" + sinkName + " ";
    while (std::getline(lines, line)) {
        // Each line starts with the module's index, and std::stoi stops at the first character
        // after the digits.
        if (line.find("module-null-sink") != std::string::npos &&
            (line + " ").find(key) != std::string::npos)
            return std::stoi(line);
    }
    return -1;
}

}  // namespace velmar::test
