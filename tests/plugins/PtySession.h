#pragma once

// Runs a program on a pseudo-terminal of its own under a minimal job-control
// shell, as an interactive shell would: the shell leads the terminal's
// session, the program runs in a process group of its own, in the foreground
// of the terminal or in the background. The test reads everything the
// program writes, types keys, resizes the terminal, moves the job between
// foreground and background and sees it stop, continue and end.
//
// Threads: one reader thread drains the terminal; every other call comes
// from the test's thread.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmar::test {

class PtySession {
public:
    struct Event {
        char kind = 0;  // 'S' stopped, 'C' continued, 'X' exited, 'K' killed
        int value = 0;  // the signal, or the exit status
    };

    PtySession();
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // The terminal's settings as `stty -g` prints them.
    std::string SttyG() const;

    // Starts argv[0] (a path) with the environment of the test.
    bool Start(const std::vector<std::string>& argv, bool foreground, int columns = 80,
               int rows = 24);

    // Waits until the output after `from` holds `text`; returns the index just
    // past it, or std::string::npos when it did not come in time.
    std::size_t WaitForOutput(const std::string& text, std::size_t from = 0,
                              std::chrono::seconds limit = std::chrono::seconds(60));
    std::string Output() const;

    // The next job event of the given kind (earlier events of other kinds
    // are passed over); kind 0 when it did not come in time.
    Event WaitForEvent(char kind, std::chrono::seconds limit = std::chrono::seconds(60));
    // The end of the program: 'X' or 'K'; kind 0 when it did not end in time.
    Event WaitForEnd(std::chrono::seconds limit = std::chrono::seconds(60));

    void Type(const std::string& bytes);
    void Resize(int columns, int rows);
    // Sends a signal to the program's process group.
    void Signal(int sig);
    // The shell's fg and bg: continues the job in the foreground or background.
    void Foreground();
    void Background();

    pid_t Pid() const { return child_; }

private:
    void ReadLoop();
    bool ReadEvent(Event* event, std::chrono::steady_clock::time_point deadline);
    void Command(char c);

    int master_ = -1;
    std::string slaveName_;
    pid_t shell_ = -1;
    pid_t child_ = -1;
    int events_ = -1;    // shell to test
    int commands_ = -1;  // test to shell
    std::vector<Event> backlog_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::string output_;
    bool closed_ = false;
    std::thread reader_;
};

}  // namespace velmar::test
