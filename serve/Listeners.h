#pragma once

// The listening sockets of the service: TCP on one address and the owner-only
// Unix socket. Each answers a non-blocking, close-on-exec socket, or -1 with
// the reason.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmar::serve {

// "ADDR:PORT", "[v6]:PORT" or ":PORT"/"PORT" (loopback); port 0 lets the
// system choose. Pure.
bool ParseListenAddress(std::string_view text, std::string* host, std::uint16_t* port);
// 127.0.0.0/8, ::1 and "localhost". Pure.
bool IsLoopbackHost(std::string_view host);

int ListenTcp(const std::string& host, std::uint16_t port, std::string* error);
// The port a listening socket was given (what port 0 became).
std::uint16_t BoundPort(int fd);
// Makes the folder (owner-only) when missing; a stale socket of an ended
// run is replaced, a live one or any other file is not.
int ListenUnix(const std::filesystem::path& path, std::string* error);

}  // namespace velmar::serve
