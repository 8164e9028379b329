/*
 * Runs one program as the job of a small forked shell on a pseudo-terminal and lets a test drive
 * and watch it. Start forks the shell, which forks the program, reports its changes of state as
 * records through one pipe and takes one-letter commands from another. A reader thread appends
 * what the terminal shows to output_ under lock_ and wakes WaitForOutput through changed_. Job
 * events bypass that thread: the waiting calls read the pipe themselves, and the program's end can
 * be kept in backlog_.
 */
#include "plugins/PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmar::test {
namespace {

// A record is the kind byte and then the int in native byte order; ReadEvent takes it apart.
void WriteByte(int fd, char kind, int value)
{
    char record[1 + sizeof(int)];
    record[0] = kind;
    std::memcpy(record + 1, &value, sizeof value);
    [[maybe_unused]] const ssize_t n = ::write(fd, record, sizeof record);
}

// The shell's part after fork: only system calls from here on.
[[noreturn]] void RunShell(const char* slave, char* const* argv, bool foreground, int events,
                           int commands)
{
    ::setsid();
    const int tty = ::open(slave, O_RDWR);
    if (tty < 0)
        ::_exit(120);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal over at will
    ::signal(SIGTTIN, SIG_IGN);
    ::signal(SIGTSTP, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    // Holds the program back until its group and the terminal are set up. Nothing is written: the
    // read ends when the last write end closes, so the child must close its own copy first.
    int ready[2];
    if (::pipe(ready) != 0)
        ::_exit(121);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        char go = 0;
        ::close(ready[1]);
        [[maybe_unused]] const ssize_t n = ::read(ready[0], &go, 1);
        // Ignored signals stay ignored across execv, so without this Ctrl-C and Ctrl-Z would not
        // act on the program.
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGPIPE})
            ::signal(sig, SIG_DFL);
        ::dup2(tty, 0);
        ::dup2(tty, 1);
        ::dup2(tty, 2);
        ::closefrom(3);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::setpgid(child, child);
    // Done before the pipe closes, so the program already owns the terminal when it starts.
    if (foreground)
        ::tcsetpgrp(tty, child);
    ::close(ready[0]);
    ::close(ready[1]);
    // Has to be the first record: Start takes the program's pid from it.
    WriteByte(events, 'P', child);
    // Alternates between a waitpid that does not block and a 10 ms poll for commands, so a change
    // of state is told within about 10 ms.
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(child, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (got == child) {
            if (WIFSTOPPED(status)) {
                WriteByte(events, 'S', WSTOPSIG(status));
            } else if (WIFCONTINUED(status)) {
                WriteByte(events, 'C', 0);
            } else {
                ::tcsetpgrp(tty, ::getpgrp());
                // An exit with status 130 is sent as 'X' 130, a death by SIGKILL as 'K' 9.
                WriteByte(events, WIFEXITED(status) ? 'X' : 'K',
                          WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
                ::_exit(0);
            }
        }
        pollfd p{commands, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char c = 0;
        if (::read(commands, &c, 1) != 1)
            continue;
        // The terminal changes hands before SIGCONT, so a job sent to the foreground is not
        // stopped again for reading keys.
        if (c == 'F') {
            ::tcsetpgrp(tty, child);
            ::kill(-child, SIGCONT);
        } else if (c == 'B') {
            ::tcsetpgrp(tty, ::getpgrp());
            ::kill(-child, SIGCONT);
        }
    }
}

}  // namespace

PtySession::PtySession()
{
    // On any failure slaveName_ stays empty, which makes Start return false.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
        slaveName_ = ::ptsname(master_);
}

PtySession::~PtySession()
{
    // A zero limit still picks up records already in the pipe. The program's group is killed, not
    // the shell, which then reports the end and exits, so the waitpid below returns.
    if (child_ > 0 && WaitForEnd(std::chrono::seconds(0)).kind == 0) {
        ::kill(-child_, SIGKILL);
        WaitForEnd(std::chrono::seconds(30));
    }
    if (shell_ > 0 && child_ <= 0)
        ::kill(shell_, SIGKILL);  // the start went wrong: no job to wait for
    if (shell_ > 0)
        ::waitpid(shell_, nullptr, 0);
    {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    if (master_ >= 0)
        ::close(master_);
    if (reader_.joinable())
        reader_.join();
    for (int fd : {events_, commands_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string PtySession::SttyG() const
{
    const std::string command = "stty -g -F '" + slaveName_ + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "(stty failed)";
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr)
        text += buf;
    ::pclose(pipe);
    return text;
}

bool PtySession::Start(const std::vector<std::string>& argv, bool foreground, int columns, int rows)
{
    if (slaveName_.empty())
        return false;
    Resize(columns, rows);
    int events[2];
    int commands[2];
    if (::pipe2(events, O_CLOEXEC) != 0 || ::pipe2(commands, O_CLOEXEC) != 0)
        return false;
    // Built before the fork, as the child must keep to system calls; the pointers borrow the
    // caller's strings.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string slave = slaveName_;
    shell_ = ::fork();
    if (shell_ == 0) {
        ::close(events[0]);
        ::close(commands[1]);
        ::fcntl(events[1], F_SETFD, FD_CLOEXEC);
        RunShell(slave.c_str(), args.data(), foreground, events[1], commands[0]);
    }
    ::close(events[1]);
    ::close(commands[0]);
    // With the far ends closed here, the shell's exit shows up as end of file in ReadEvent.
    events_ = events[0];
    commands_ = commands[1];
    reader_ = std::thread([this] { ReadLoop(); });
    Event pid;
    if (!ReadEvent(&pid, std::chrono::steady_clock::now() + std::chrono::seconds(60)) ||
        pid.kind != 'P')
        return false;
    child_ = pid.value;
    return true;
}

void PtySession::ReadLoop()
{
    char buf[4096];
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        {
            std::lock_guard lock(lock_);
            if (closed_)
                return;
        }
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EIO) {
                // No slave open right now (between runs): not the end.
                std::unique_lock lock(lock_);
                // In this state poll reports the hang-up at once, so the loop would spin without
                // the pause.
                changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return closed_; });
            }
            continue;
        }
        std::lock_guard lock(lock_);
        output_.append(buf, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
}

// Searches again from `from` after each append, so text split over two reads is found. For "[1/1]"
// at index 2 the result is 7, ready to be the next `from`.
std::size_t PtySession::WaitForOutput(const std::string& text, std::size_t from,
                                      std::chrono::seconds limit)
{
    std::unique_lock lock(lock_);
    std::size_t at = std::string::npos;
    changed_.wait_for(lock, limit, [&] {
        at = output_.size() >= from ? output_.find(text, from) : std::string::npos;
        return at != std::string::npos;
    });
    return at == std::string::npos ? at : at + text.size();
}

std::string PtySession::Output() const
{
    std::lock_guard lock(lock_);
    return output_;
}

bool PtySession::ReadEvent(Event* event, std::chrono::steady_clock::time_point deadline)
{
    char record[1 + sizeof(int)];
    std::size_t got = 0;
    while (got < sizeof record) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{events_, POLLIN, 0};
        // Clamped at 0 because a negative timeout would make poll wait without end.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
            return false;
        const ssize_t n = ::read(events_, record + got, sizeof record - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    event->kind = record[0];
    std::memcpy(&event->value, record + 1, sizeof event->value);
    return true;
}

PtySession::Event PtySession::WaitForEvent(char kind, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (auto it = backlog_.begin(); it != backlog_.end(); ++it) {
        if (it->kind == kind) {
            const Event e = *it;
            backlog_.erase(backlog_.begin(), it + 1);
            return e;
        }
    }
    backlog_.clear();
    Event e;
    while (ReadEvent(&e, deadline)) {
        if (e.kind == kind)
            return e;
        // Nothing follows the end, so waiting for 'S' on a program that exits gives up here, not
        // after the full limit.
        if (e.kind == 'X' || e.kind == 'K') {
            backlog_.push_back(e);  // kept for WaitForEnd
            return {};
        }
    }
    return {};
}

// Leaves the end in backlog_, so a second call, such as the destructor's, gets the same event.
// Stops and continues read on the way are dropped.
PtySession::Event PtySession::WaitForEnd(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (const Event& e : backlog_) {
        if (e.kind == 'X' || e.kind == 'K')
            return e;
    }
    Event e;
    while (ReadEvent(&e, deadline)) {
        if (e.kind == 'X' || e.kind == 'K') {
            backlog_.push_back(e);
            return e;
        }
    }
    return {};
}

// The bytes pass through the terminal's input handling like typed keys, so \x03 raises SIGINT
// while signal keys are on.
void PtySession::Type(const std::string& bytes)
{
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

// A changed size makes the kernel send SIGWINCH to the foreground group.
void PtySession::Resize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::Signal(int sig)
{
    // Without the check, the initial -1 would be negated into pid 1.
    if (child_ > 0)
        ::kill(-child_, sig);
}

// Returns before the shell acts; the 'C' event tells that a stopped job runs again.
void PtySession::Command(char c)
{
    [[maybe_unused]] const ssize_t n = ::write(commands_, &c, 1);
}

void PtySession::Foreground()
{
    Command('F');
}

void PtySession::Background()
{
    Command('B');
}

}  // namespace velmar::test
