#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TestEnvironment.h"

namespace velmar::test {

// A PulseAudio server of the test's own: its own HOME and 0700 runtime
// folder, a private socket with anonymous access, null sinks as configured,
// and PULSE_SERVER of this process pointed at it. Stopped by its PID.
class PrivatePulseServer {
public:
    struct Sink {
        std::string name;
        std::string description;
        unsigned rate;
        std::string extraProperties;  // more key=value pairs, space-separated
        unsigned channels = 2;
    };

    explicit PrivatePulseServer(const std::vector<Sink>& sinks);
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Empty when the server answers; otherwise why it does not.
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Folder() const { return dir_.path(); }
    pid_t Pid() const { return pid_; }

    // Sends a signal (SIGKILL: the server dies; SIGSTOP/SIGCONT: it hangs).
    void Signal(int sig) const;
    // SIGSTOP, returning once the server is seen stopped (false: it never was).
    bool Hang() const;
    // SIGTERM, then SIGKILL when it has not gone within five seconds.
    void Stop();

    // Runs pactl against the server; its exit code, the output in *out.
    int Pactl(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The index of the module that made the sink, or -1.
    int ModuleOfSink(const std::string& sinkName) const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string error_;
};

// Runs a program with the environment of this process, waiting at most
// timeoutSeconds; its exit code (or -1), its standard output in *out.
int RunProgram(const std::vector<std::string>& argv, double timeoutSeconds,
               std::string* out = nullptr);

}  // namespace velmar::test
