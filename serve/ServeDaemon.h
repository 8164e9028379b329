#pragma once

// velmar-play --serve: the toolkit driven by protocol clients over TCP and a
// Unix socket, on one thread that waits in epoll for the sockets, the
// toolkit's reports (an eventfd the follower's wake hook raises) and the
// ending signals (a signalfd). Playback never waits on a socket: replies
// are buffered per client and a client that does not read is dropped.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "serve/ServeLimits.h"
#include "toolkit/Toolkit.h"

namespace velmar::serve {

struct ServeSettings {
    std::filesystem::path musicFolder;
    std::filesystem::path playlistFolder;
    std::string host = "127.0.0.1";
    std::uint16_t port = 6600;
    std::filesystem::path socketPath;  // empty: no Unix socket
    std::filesystem::path indexFile;   // the tag index (SQLite)
    std::string password;              // empty: none
    std::chrono::seconds clientTimeout = kClientTimeout;
    TkEngineSettings engine;  // the device comes from chooseDevice
    std::uint32_t repeat = 0;
    bool shuffle = false;
};

// The ending signals (SIGTERM, SIGINT, SIGHUP) blocked for the calling
// thread and every thread made after it, so only the daemon's signalfd
// sees them; call before anything starts a thread.
void BlockEndingSignals();

// Runs until an ending signal. chooseDevice runs once the toolkit has
// started and names the device (empty: end with status 1). Messages go to
// standard error. The exit status: 0 after a signal, 1 when it could not
// start.
int RunDaemon(const ServeSettings& settings, const std::function<std::u16string()>& chooseDevice);

}  // namespace velmar::serve
