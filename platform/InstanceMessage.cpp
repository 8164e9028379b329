/*
 * Sends one message to a listening process over a Unix stream socket and waits for its one-byte
 * answer. SendInstanceMessage connects, writes a header and then the payload, and reports delivery
 * only when the answer is 1. A single deadline, fixed at the start, covers all these steps; the
 * socket is non-blocking, and a step that would block waits in WaitFor for the time that is left.
 * The encode and decode functions fix the little-endian layout, and the path functions pack a list
 * into one text divided by '|'.
 */
#include "platform/InstanceMessage.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace velmar {
namespace {

using Clock = std::chrono::steady_clock;

// Owns a descriptor and closes it on every way out of a scope. Copying is barred because two
// owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int RemainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, which lets poll look once without waiting; a negative
    // number would make it wait without limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        // Hang-up and error count as ready, so that the caller's next socket call meets the actual
        // error instead of running into the deadline.
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un* address)
{
    const std::string& native = path.native();
    // A path as long as sun_path is refused too, because the last byte must stay zero as the
    // terminator; memset supplies it.
    if (native.empty() || native.size() >= sizeof address->sun_path)
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, native.data(), native.size());
    return true;
}

// kNoReceiver when nothing listens; the connected socket otherwise.
SendResult Connect(const std::filesystem::path& path, Clock::time_point deadline, int* out)
{
    sockaddr_un address{};
    if (!FillAddress(path, &address))
        return SendResult::kNoReceiver;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return SendResult::kFailed;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved at once, since close may change errno before the cases below are told apart.
        const int err = errno;
        if (err == EINPROGRESS || err == EAGAIN) {
            // A full backlog: wait until the receiver takes us.
            int soError = 0;
            socklen_t len = sizeof soError;
            if (!WaitFor(fd, POLLOUT, deadline) ||
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
                ::close(fd);
                return SendResult::kFailed;
            }
        } else {
            ::close(fd);
            // ENOENT means there is no socket file, and ECONNREFUSED that the file exists but
            // nobody listens on it. Both count as no receiver, not as a failure.
            return err == ENOENT || err == ECONNREFUSED ? SendResult::kNoReceiver
                                                        : SendResult::kFailed;
        }
    }
    *out = fd;
    return SendResult::kDelivered;
}

bool SendAll(int fd, std::span<const std::uint8_t> data, Clock::time_point deadline)
{
    while (!data.empty()) {
        // With MSG_NOSIGNAL a closed peer gives an error here; without it, SIGPIPE would by
        // default end the process. A send may take only part of the data, and the loop goes on
        // with the rest.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data = data.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    // The lowest byte goes first: 0x1234 in 2 bytes is written as 34 12.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t GetLe(std::span<const std::uint8_t> in)
{
    std::uint64_t value = 0;
    // Runs from the last byte down to the first, so 34 12 gives 0x12 and then 0x1234.
    for (std::size_t i = in.size(); i-- > 0;)
        value = value << 8 | in[i];
    return value;
}

}  // namespace

std::vector<std::uint8_t> EncodeInstanceHeader(const InstanceHeader& header)
{
    std::vector<std::uint8_t> out;
    PutLe(out, header.dwData, 8);
    PutLe(out, header.cbData, 4);
    // Four zero bytes fill the header up to 16; DecodeInstanceHeader does not read them.
    PutLe(out, 0, 4);
    return out;
}

InstanceHeader DecodeInstanceHeader(std::span<const std::uint8_t, kInstanceHeaderBytes> bytes)
{
    InstanceHeader header;
    header.dwData = GetLe(bytes.subspan(0, 8));
    header.cbData = static_cast<std::uint32_t>(GetLe(bytes.subspan(8, 4)));
    return header;
}

std::vector<std::uint8_t> EncodeInstanceText(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text)
        PutLe(out, unit, 2);
    return out;
}

std::u16string DecodeInstanceText(std::span<const std::uint8_t> bytes)
{
    // Two bytes make one unit, and an odd last byte is dropped: 5 bytes give 2 units.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return text;
}

std::u16string JoinInstancePaths(const std::vector<std::u16string>& paths)
{
    std::u16string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            text += u'|';
        text += paths[i];
    }
    return text;
}

// Empty pieces before a bar are skipped, but the text after the last bar is added even when empty.
// "a||b" gives "a" and "b", "a|" gives "a" and an empty piece, and the result has at least one
// element.
std::vector<std::u16string> SplitInstancePaths(std::u16string_view text)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    for (std::size_t bar = text.find(u'|'); bar != std::u16string_view::npos;
         bar = text.find(u'|', start)) {
        if (bar > start)
            pieces.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

SendResult SendInstanceMessage(const std::filesystem::path& socketPath, std::uint64_t dwData,
                               std::span<const std::uint8_t> payload, int timeoutMs)
{
    // The header carries the length in 32 bits, so a larger payload could not be described to the
    // receiver.
    if (payload.size() > UINT32_MAX)
        return SendResult::kFailed;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int raw = -1;
    if (const SendResult r = Connect(socketPath, deadline, &raw); r != SendResult::kDelivered)
        return r;
    // Takes over the connected socket, so each return below closes it.
    const Fd fd(raw);
    const std::vector<std::uint8_t> header =
        EncodeInstanceHeader({dwData, static_cast<std::uint32_t>(payload.size())});
    if (!SendAll(fd.get(), header, deadline) || !SendAll(fd.get(), payload, deadline))
        return SendResult::kFailed;
    for (;;) {
        std::uint8_t answer = 0;
        // A peer that closes without answering gives 0, which matches none of the retry cases and
        // ends as kFailed.
        const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
        if (n == 1)
            return answer == 1 ? SendResult::kDelivered : SendResult::kFailed;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(fd.get(), POLLIN, deadline))
            continue;
        return SendResult::kFailed;
    }
}

// Connects and closes again without sending, so a receiver must expect connections that carry no
// header.
bool InstanceReceiverExists(const std::filesystem::path& socketPath)
{
    int raw = -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kInstanceSendTimeoutMs);
    if (Connect(socketPath, deadline, &raw) != SendResult::kDelivered)
        return false;
    ::close(raw);
    return true;
}

}  // namespace velmar
