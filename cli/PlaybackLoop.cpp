#include "cli/PlaybackLoop.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "cli/ConsoleErrors.h"
#include "cli/ConsoleOutput.h"
#include "cli/StatusText.h"
#include "cli/TerminalSession.h"
#include "frontend/CPlayStateFollower.h"
#include "frontend/TrackFormatText.h"
#include "platform/TextConvert.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/PlayStateQuery.h"
#include "toolkit/PlaylistRows.h"
#include "toolkit/Toolkit.h"

namespace velmar::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kKeyHelp =
    "keys: space pause/resume, n next, p previous, left/right seek 10 s, h or ? this help, "
    "q quit";

constexpr int kLookAgainMs = 1000;

// How long the stop after the run may take to land before shutting down.
constexpr std::chrono::seconds kStopLanding{10};

std::string StatusLine(const TrackInfo& track, const PlayStateSnapshot& state, std::int32_t count,
                       std::int32_t decodeMode)
{
    std::string artistTitle = Utf16ToUtf8(RowTitleText(track));
    if (!track.artist.empty())
        artistTitle = Utf16ToUtf8(RowArtistText(track)) + " - " + artistTitle;
    return ClockText(state.elapsed) + " / " + ClockText(state.length) + "  [" +
           std::to_string(state.index + 1) + "/" + std::to_string(count) + "]  " +
           EscapeControls(artistTitle) + "  (" + FormatName(track) + ", " +
           TransportName(track, decodeMode) + ")" + (state.paused ? "  paused" : "");
}

}  // namespace

int PlaybackLoop::Run(int loadErrors)
{
    auto playlist = TkGetPlaylist();
    // From here on an ending signal stops playback properly; keys are read.
    TerminalSession terminal(true);
    // A restart opens the device at once, before any track has told its
    // format, and the first track then opens it again: only --ram needs one
    // (the player takes the data handling mode with it).
    TkApplySettings(setup_.engine, setup_.engine.ramMode != 0);
    TkSetRepeatMode(setup_.repeat);
    TkSetShuffle(setup_.shuffle);
    if (TkPlay() != kTkOk) {
        PrintErr("playback did not start");
        return 1;
    }

    const bool tty = ::isatty(STDOUT_FILENO) != 0;
    bool quit = false;
    int endSignal = 0;
    bool drawn = false;  // a status line stands on the terminal without a line end
    std::string lastStatus;
    while (!quit && endSignal == 0 && !OutputGone()) {
        // Reports, keys and signals wake the wait; the limit only looks again
        // at whether the keys can be read (the shell may give the terminal back).
        const TerminalEvents events = terminal.Wait(kLookAgainMs);
        endSignal = events.endSignal;
        PlayStateSnapshot state = follower_.Take();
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
                    if (setup_.repeat == 0 && (*playlist)->GetPosition() <= 0) {
                        state.elapsed = 0;
                        TkSeek(0);
                    } else {
                        TkPrevious();
                    }
                    break;
                case kKeyRight:
                    state.elapsed = static_cast<std::int32_t>(
                        std::min<std::int64_t>(state.elapsed + 10, state.length));
                    TkSeek(static_cast<std::uint32_t>(state.elapsed));
                    break;
                case kKeyLeft:
                    state.elapsed = std::max(state.elapsed - 10, 0);
                    TkSeek(static_cast<std::uint32_t>(state.elapsed));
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
        if (statusLine_ && state.index >= 0 && (visible || (!tty && state.newTrack))) {
            TrackInfo track;
            (*playlist)->GetTrack(state.index, track);
            std::string status =
                StatusLine(track, state, (*playlist)->GetCount(), setup_.engine.decodeMode);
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
        if (state.listEnded)
            break;
    }
    if (endSignal != 0 || OutputGone())
        TkStop();
    if (drawn)
        PrintOut("\n");

    // Wait for the stop to land, so every output is closed before shutting
    // down; the stop's report wakes the wait.
    const auto landBy = Clock::now() + kStopLanding;
    while (TkGetPlayState() != 0 && Clock::now() < landBy)
        terminal.Wait(100);
    terminal.Restore();
    if (endSignal != 0)
        return 128 + endSignal;
    if (OutputGone())
        return 128 + SIGPIPE;

    bool allPlayed = errors_.Count() == 0 && loadErrors == 0;
    if (!quit) {
        for (std::int32_t i = 0; i < (*playlist)->GetCount(); ++i) {
            TrackInfo track;
            (*playlist)->GetTrack(i, track);
            if (track.unplayable != 0)
                allPlayed = false;
        }
    }
    const PlayStateSnapshot last = follower_.Peek();
    if (last.unplayable > 0 || (last.started == 0 && !quit))
        allPlayed = false;
    return allPlayed ? 0 : 1;
}

}  // namespace velmar::cli
