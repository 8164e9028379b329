#pragma once

// The bounds of the protocol service: what one client may ask of it before
// it is refused or dropped, so no client can take memory or time from
// playback or from the other clients.

#include <chrono>
#include <cstddef>

namespace velmar::serve {

// A request line longer than this closes the connection after an ACK.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Commands and bytes one command list may collect.
inline constexpr std::size_t kMaxListCommands = 4096;
inline constexpr std::size_t kMaxListBytes = 4 * 1024 * 1024;
// Connections served at once; further ones are closed at once.
inline constexpr std::size_t kMaxClients = 100;
// Unsent replies above this mean the client does not read: it is dropped.
inline constexpr std::size_t kMaxPendingOutput = 16 * 1024 * 1024;
// A client that is not in idle and sends nothing for this long is closed
// (ClientTimeout= in [Serve] of config.ini chooses within the bounds).
inline constexpr std::chrono::seconds kClientTimeout{60};
inline constexpr std::chrono::seconds kMinClientTimeout{1};
inline constexpr std::chrono::seconds kMaxClientTimeout{3600};
// Entries a recursive listing walks before it stops with an error.
inline constexpr std::size_t kMaxWalkEntries = 200000;

}  // namespace velmar::serve
