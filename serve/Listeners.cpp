/*
 * Parses listen addresses and opens the TCP and Unix sockets the service accepts clients on. A
 * text address is first split into host and port, and ListenTcp then resolves and binds them;
 * BoundPort reads the port back from the finished socket. ListenUnix prepares the folder and
 * clears a leftover socket before it binds. On success the caller owns the returned descriptor,
 * and on the failure paths a socket made here is closed before -1 is returned.
 */
#include "serve/Listeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/AppFolders.h"

namespace velmar::serve {

namespace {

constexpr int kBacklog = 64;

// Reads errno, so it has to run before another system call, such as close, can overwrite the
// value.
std::string Reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// The outputs are written only on success. "6600" and ":6600" keep the default host, and
// "[::1]:6600" gives host "::1" and port 6600.
bool ParseListenAddress(std::string_view text, std::string* host, std::uint16_t* port)
{
    std::string_view hostPart = "127.0.0.1";
    std::string_view portPart = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // The bracket must be followed directly by a colon; the size test keeps the index inside
        // the text.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        hostPart = text.substr(1, close - 1);
        portPart = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon != std::string_view::npos) {
            // The first and the last colon must be the same one, otherwise "::1:6600" could be
            // split in more than one way.
            if (text.find(':') != colon)
                return false;  // a bare IPv6 address needs brackets
            if (colon > 0)
                hostPart = text.substr(0, colon);
            portPart = text.substr(colon + 1);
        }
    }
    unsigned value = 0;
    const char* end = portPart.data() + portPart.size();
    // from_chars takes no sign or leading blank for an unsigned value and reports overflow.
    // Comparing ptr with the end refuses trailing text such as "6600x".
    const auto result = std::from_chars(portPart.data(), end, value);
    if (portPart.empty() || result.ec != std::errc() || result.ptr != end || value > 65535 ||
        hostPart.empty())
        return false;
    *host = std::string(hostPart);
    *port = static_cast<std::uint16_t>(value);
    return true;
}

bool IsLoopbackHost(std::string_view host)
{
    if (host == "localhost" || host == "::1")
        return true;
    in_addr address{};
    const std::string text(host);
    // inet_pton takes only a full dotted IPv4 address, so other host names end up as false without
    // a lookup.
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1)
        return (ntohl(address.s_addr) >> 24) == 127;
    return false;
}

int ListenTcp(const std::string& host, std::uint16_t port, std::string* error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Only "localhost" may go through name resolution. Any other host must be a numeric address,
    // so startup does not wait on a name server.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | (host == "localhost" ? 0 : AI_NUMERICHOST);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int looked = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (looked != 0) {
        *error = "cannot use the address " + host + ": " + ::gai_strerror(looked);
        return -1;
    }
    int fd = -1;
    // Tries the resolved addresses in turn and keeps the first that can be bound, so "localhost"
    // gives one socket even if it resolves to both IPv4 and IPv6.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            *error = Reason("socket");
            continue;
        }
        // Lets a restarted daemon bind again while old connections on the port are still in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
            *error = Reason(("cannot listen on " + host + ":" + service).c_str());
            ::close(fd);
            // Back to -1 so that the loop goes on to the next address, and the function returns
            // failure if there is none. The error text then tells of the last attempt.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

std::uint16_t BoundPort(int fd)
{
    // sockaddr_storage is large enough for either family; ss_family tells which layout to read.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

int ListenUnix(const std::filesystem::path& path, std::string* error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The path needs room for its closing null byte, so a length equal to the size of sun_path is
    // already too long.
    if (text.size() >= sizeof address.sun_path) {
        *error = "the socket path is too long: " + text;
        return -1;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    if (!EnsureFolder(path.parent_path())) {
        *error = Reason(("cannot make " + path.parent_path().string()).c_str());
        return -1;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path counts as something other than
    // a socket and is left in place.
    if (::lstat(text.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = text + " exists and is not a socket";
            return -1;
        }
        // A file's presence does not show whether a server is behind it, since a socket file
        // outlives its process. A connection that succeeds means one is still listening. The file
        // has to go before bind, which fails on an existing path.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address),
                                                  sizeof address) == 0;
        if (probe >= 0)
            ::close(probe);
        if (live) {
            *error = "another server listens on " + text;
            return -1;
        }
        ::unlink(text.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = Reason("socket");
        return -1;
    }
    // Owner-only from the start: no moment in which others could connect.
    const mode_t before = ::umask(0177);
    // bind creates the file with the mask applied: 0777 without 0177 leaves 0600. The mask belongs
    // to the whole process, so the earlier one is put back right after.
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(before);
    if (bound != 0 || ::chmod(text.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        *error = Reason(("cannot listen on " + text).c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace velmar::serve
