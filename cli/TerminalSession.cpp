/*
 * Turns signals, wakes from other threads and key presses into one answer from Wait. The signal
 * handler and Wake each write a byte into the same pipe, and Wait polls that pipe together with
 * standard input, so the real work for a signal is done in the caller's thread and not in the
 * handler. Raw input is switched by ApplyRaw and Restore, which keep raw_ in step with the
 * terminal and do nothing when called twice. Suspend uses both around a stop.
 */
#include "cli/TerminalSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace velmar::cli {
namespace {

// Shared by all sessions of the process and not closed by the destructor, so a late Wake from
// another thread still finds a valid descriptor.
int g_signalPipe[2] = {-1, -1};

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

void OnSignal(int sig)
{
    // The handler can interrupt code that is about to read errno, so the write must not leave its
    // own value there.
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void Install(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Restarts interrupted reads and writes elsewhere in the program. poll is not restarted by it
    // and returns early, which Wait allows for.
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

bool InForeground(int fd)
{
    if (::isatty(fd) == 0)
        return false;
    const pid_t group = ::tcgetpgrp(fd);
    return group != -1 && group == ::getpgrp();
}

// tcsetattr with SIGTTOU held back, so putting the settings back never stops
// the process even when it lost the terminal in the meantime.
void SetQuietly(const termios& settings)
{
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

TerminalSession::TerminalSession(bool withKeys) : withKeys_(withKeys)
{
    // Non-blocking, because a write to a full pipe would otherwise hang inside the signal handler.
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_signalPipe[0] = g_signalPipe[1] = -1;
    for (int sig : kHandled)
        Install(sig, &OnSignal);
    ReadColumns();
    if (withKeys_ && InForeground(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &original_) == 0) {
        saved_ = true;
        ApplyRaw();
    }
}

TerminalSession::~TerminalSession()
{
    // Before the default handlers return, since a signal that ends the process at once would leave
    // the terminal raw.
    Restore();
    for (int sig : kHandled)
        Install(sig, SIG_DFL);
}

void TerminalSession::ApplyRaw()
{
    // Changing the settings from the background would stop the process with SIGTTOU, hence the
    // foreground test first.
    if (!saved_ || raw_ || !InForeground(STDIN_FILENO))
        return;
    termios raw = original_;
    // ISIG stays set, so Ctrl-C and Ctrl-Z still arrive as signals and not as keys. With VMIN and
    // VTIME at 0 a read returns at once even when nothing is there.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void TerminalSession::Restore()
{
    if (!raw_)
        return;
    SetQuietly(original_);
    raw_ = false;
}

void TerminalSession::Suspend()
{
    Restore();
    // Stop the way the shell expects, then pick up where we were.
    Install(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    // Reached once the process has been continued. If that happened in the background, ApplyRaw
    // does nothing and the SIGCONT of a later return to the foreground applies it.
    Install(SIGTSTP, &OnSignal);
    ApplyRaw();
    ReadColumns();
}

bool TerminalSession::StatusLineVisible() const
{
    return InForeground(STDOUT_FILENO);
}

void TerminalSession::ReadColumns()
{
    winsize size{};
    if (::isatty(STDOUT_FILENO) != 0 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
        columns_ = size.ws_col > 0 ? size.ws_col : 80;
    else
        columns_ = 0;
}

void TerminalSession::ParseKeys(const char* bytes, long n, std::string* keys)
{
    std::string data = pending_ + std::string(bytes, static_cast<std::size_t>(n));
    pending_.clear();
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\033') {
            keys->push_back(data[i]);
            continue;
        }
        // ESC [ ... final, or ESC O x: arrows act, other sequences are skipped.
        if (i + 1 >= data.size()) {
            // The rest may come with the next read, so the start is kept and put in front of it.
            // After a lone Esc, a following n is still read as n.
            pending_ = data.substr(i);
            return;
        }
        if (data[i + 1] != '[' && data[i + 1] != 'O') {
            continue;  // a lone escape
        }
        std::size_t j = i + 2;
        while (j < data.size() && (static_cast<unsigned char>(data[j]) < 0x40 ||
                                   static_cast<unsigned char>(data[j]) > 0x7E))
            ++j;
        if (j >= data.size()) {
            pending_ = data.substr(i);
            return;
        }
        // Just the plain form counts as an arrow: ESC [ C is right, while ESC [ 1 ; 5 C has
        // parameters and is skipped whole.
        if (j == i + 2 && data[j] == 'C')
            keys->push_back(kKeyRight);
        else if (j == i + 2 && data[j] == 'D')
            keys->push_back(kKeyLeft);
        i = j;
    }
}

void TerminalSession::Wake()
{
    if (g_signalPipe[1] < 0)
        return;
    // A full pipe already wakes the reader: the byte may be dropped.
    const char wake = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &wake, 1);
}

TerminalEvents TerminalSession::Wait(int ms)
{
    TerminalEvents events;
    // poll ignores an entry with descriptor -1, so standard input stays out unless keys may be
    // read now.
    pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {-1, POLLIN, 0}};
    const bool readKeys = raw_ && InForeground(STDIN_FILENO);
    if (readKeys)
        fds[1].fd = STDIN_FILENO;
    // Covers a time-out and an interrupting signal. In the second case the signal's byte stays in
    // the pipe and the next Wait returns at once with it.
    if (::poll(fds, 2, ms) <= 0)
        return events;
    if ((fds[0].revents & POLLIN) != 0) {
        char sigs[32];
        const ssize_t n = ::read(g_signalPipe[0], sigs, sizeof sigs);
        for (ssize_t i = 0; i < n; ++i) {
            const int sig = sigs[i];
            if (sig == 0) {
                continue;  // a Wake: the caller looks at what changed
            } else if (sig == SIGTSTP) {
                Suspend();
            } else if (sig == SIGCONT) {
                ApplyRaw();
                ReadColumns();
            } else if (sig == SIGWINCH) {
                ReadColumns();
                events.resized = true;
            } else if (events.endSignal == 0) {
                // The first ending signal is kept; later ones in the same read do not replace it.
                events.endSignal = sig;
            }
        }
    }
    if (readKeys && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        raw_ = false;  // the terminal is gone: nothing to read or put back
        return events;
    }
    if (readKeys && (fds[1].revents & POLLIN) != 0) {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0)
            ParseKeys(buf, n, &events.keys);
    }
    return events;
}

}  // namespace velmar::cli
