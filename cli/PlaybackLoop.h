#pragma once

// velmar-play while it plays: keys, the status line and the end of the run.
// Main thread; the follower's reports wake the terminal's wait.

#include <cstdint>

#include "cli/PlayerSetup.h"

namespace velmar {
class CPlayStateFollower;
}

namespace velmar::cli {

class ConsoleErrors;

class PlaybackLoop {
public:
    PlaybackLoop(CPlayStateFollower& follower, const ConsoleErrors& errors,
                 const PlayerSetup& setup, bool statusLine)
        : follower_(follower), errors_(errors), setup_(setup), statusLine_(statusLine)
    {
    }

    // Applies the setup, plays the list to its end (or q, a signal, a closed
    // output) and waits for the stop to land. The exit status: 0 when every
    // track played or q ended the run, 1 after any failure (loadErrors
    // counts those before playback), 128+N after signal N.
    int Run(int loadErrors);

private:
    CPlayStateFollower& follower_;
    const ConsoleErrors& errors_;
    PlayerSetup setup_;
    bool statusLine_;
};

}  // namespace velmar::cli
