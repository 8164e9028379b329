#pragma once

// The terminal and the signals while velmar-play plays. Used by the main
// thread only; the signal handlers do nothing but write the signal's number
// into a pipe that Wait reads.
//
// Keys are read only while the process owns the terminal (its process group
// is the terminal's foreground group): started in the background it never
// changes the terminal. The settings found at the start are put back on
// Ctrl-Z, before the process ends and on every signal that ends it; raw key
// input is applied again on SIGCONT when the process is in the foreground.

#include <termios.h>

#include <string>

namespace velmar::cli {

// Key codes for the arrows in the keys Wait returns.
inline constexpr char kKeyLeft = 'L';
inline constexpr char kKeyRight = 'R';

struct TerminalEvents {
    std::string keys;   // every key of what arrived, in order
    int endSignal = 0;  // SIGINT, SIGTERM, SIGHUP or SIGQUIT when one came
    bool resized = false;
};

class TerminalSession {
public:
    // withKeys false: signals only (standard input is left alone).
    explicit TerminalSession(bool withKeys);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Waits at most ms (-1: without end) for keys, signals or a Wake.
    TerminalEvents Wait(int ms);
    // Ends a Wait from any thread (the player's reports), so the loop needs
    // no time-out to notice them. Safe in a signal handler.
    static void Wake();
    // Puts the terminal settings back (also done by the destructor).
    void Restore();

    bool KeysActive() const { return raw_; }
    // Whether a status line may be drawn on standard output now: it is a
    // terminal and this process is in the foreground there.
    bool StatusLineVisible() const;
    // Terminal width in columns; 0 when standard output is not a terminal.
    int Columns() const { return columns_; }

private:
    void ApplyRaw();
    void Suspend();
    void ReadColumns();
    void ParseKeys(const char* bytes, long n, std::string* keys);

    bool withKeys_ = false;
    bool saved_ = false;  // original settings known
    bool raw_ = false;    // raw input applied now
    termios original_{};
    int columns_ = 0;
    std::string pending_;  // an escape sequence cut by the end of a read
};

}  // namespace velmar::cli
