#include "serve/CServeLoop.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/TrackInfo.h"
#include "frontend/CPlayStateFollower.h"
#include "frontend/CWindowlessList.h"
#include "platform/TextConvert.h"
#include "serve/CLastRefusal.h"
#include "serve/DaemonMessage.h"
#include "serve/ServeLimits.h"
#include "serve/ServedFiles.h"
#include "serve/SongFields.h"
#include "toolkit/ListOperations.h"
#include "toolkit/PlayStateQuery.h"
#include "toolkit/Toolkit.h"

namespace velmar::serve {

namespace {

using Clock = std::chrono::steady_clock;

// How long the stop at the end may take to land before shutting down.
constexpr std::chrono::seconds kStopLanding{10};
// Bytes read from one client per turn, so one busy client cannot starve the rest.
constexpr std::size_t kReadChunk = 64 * 1024;
// A client with this much unsent is not read from until it takes its replies.
constexpr std::size_t kReadPause = 1024 * 1024;
// The longest wait of the loop: the client time-outs are judged this often.
constexpr int kTickMs = 1000;
// Folder entries the index walk looks at between two looks at the sockets.
constexpr std::size_t kWalkStep = 8;

bool ReadSong(const std::filesystem::path& path, SongRecord* song)
{
    std::vector<TrackInfo> tracks;
    ListReadFile(PathToUtf16(path.string()), &tracks);
    if (tracks.empty())
        return false;
    FillRecord(tracks.front(), song);
    return true;
}

}  // namespace

CServeLoop::CServeLoop(const ServeSettings& settings, CPlayStateFollower& follower,
                       CWindowlessList& list, std::u16string device, int wakeFd, int signalFd,
                       CLastRefusal& refusal)
    : settings_(settings),
      follower_(follower),
      music_(settings.musicFolder),
      queue_(list),
      walker_(music_, index_, IsServedFile, ReadSong),
      commands_(
          CommandContext{queue_, music_, settings.playlistFolder, follower, settings.password,
                         std::move(device), [this](std::uint32_t bits) { Notify(bits); }, index_,
                         [this] { walker_.Start(); }, [this] { return walker_.Running(); }},
          settings.repeat, settings.shuffle),
      refusal_(refusal),
      wakeFd_(wakeFd),
      signalFd_(signalFd)
{
}

bool CServeLoop::Open(int tcpFd, int unixFd)
{
    std::string error;
    std::error_code ec;
    if (!std::filesystem::is_directory(music_.Root(), ec))
        Say("the music folder " + music_.Root().string() + " is not a folder: nothing to browse");
    if (!index_.Open(settings_.indexFile, music_.Root().string(), &error))
        Say("the tag index " + settings_.indexFile.string() + " cannot be used (" + error +
            "): find, search and list answer nothing");
    else
        walker_.Start();
    epoll_.fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_.fd < 0)
        return false;
    tcp_ = tcpFd;
    unix_ = unixFd;
    for (int fd : {tcpFd, unixFd, wakeFd_, signalFd_}) {
        if (fd >= 0 && !Watch(fd, EPOLLIN, EPOLL_CTL_ADD))
            return false;
    }
    lastView_ = ViewOf(follower_.Peek(), TkGetPlayState());
    return true;
}

void CServeLoop::Run()
{
    epoll_event ready[64];
    while (!ending_) {
        // While the index is read the loop only looks, so it never stalls a client.
        const int n = ::epoll_wait(epoll_.fd, ready, 64, walker_.Running() ? 0 : kTickMs);
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            Dispatch(ready[i].data.fd, ready[i].events);
            FlushDirty();
        }
        SweepTimeouts();
        if (walker_.Step(kWalkStep)) {
            Say("tag index: " + std::to_string(index_.Songs()) + " songs, " +
                std::to_string(walker_.Read()) + " read");
            Notify(kIdleDatabase | kIdleUpdate);
            FlushDirty();
        }
    }
    while (!clients_.empty())
        Drop(clients_.begin()->first);
}

// Waits for the player's reports until it stands still, or the time is up.
void CServeLoop::WaitForStop()
{
    const auto by = Clock::now() + kStopLanding;
    while (TkGetPlayState() != 0 && Clock::now() < by) {
        pollfd p{wakeFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0)
            DrainWake();
    }
}

bool CServeLoop::Watch(int fd, std::uint32_t events, int op)
{
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    return ::epoll_ctl(epoll_.fd, op, fd, &e) == 0;
}

void CServeLoop::DrainWake()
{
    std::uint64_t count = 0;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

void CServeLoop::Dispatch(int fd, std::uint32_t events)
{
    if (fd == signalFd_) {
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) == sizeof info)
            Say("ending on signal " + std::to_string(info.ssi_signo));
        ending_ = true;
        return;
    }
    if (fd == wakeFd_) {
        DrainWake();
        std::uint32_t bits = 0;
        if (std::optional<std::string> refused = refusal_.Take()) {
            commands_.SetError(std::move(*refused));
            bits |= kIdlePlayer;
        }
        const PlayerView view = ViewOf(follower_.Take(), TkGetPlayState());
        bits |= PlayerChanges(lastView_, view);
        lastView_ = view;
        if (bits != 0)
            Notify(bits);
        return;
    }
    if (fd == tcp_ || fd == unix_) {
        Accept(fd, fd == unix_);
        return;
    }
    const auto it = clients_.find(fd);
    if (it == clients_.end())
        return;
    Client& client = *it->second;
    if ((events & (EPOLLERR | EPOLLHUP)) != 0 && (events & EPOLLIN) == 0) {
        Drop(fd);
        return;
    }
    if ((events & EPOLLIN) != 0 && !Read(client))
        return;
    Flush(client);
}

void CServeLoop::Accept(int listener, bool local)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (clients_.size() >= kMaxClients) {
            ::close(fd);
            continue;
        }
        // The owner-only socket needs no password; TCP clients do when one is set.
        auto client = std::make_unique<Client>(fd, local, local || settings_.password.empty());
        client->session.Output() = std::string(kGreeting);
        client->events = EPOLLIN;
        if (!Watch(fd, EPOLLIN, EPOLL_CTL_ADD)) {
            ::close(fd);
            continue;
        }
        Client& added = *client;
        clients_.emplace(fd, std::move(client));
        Flush(added);
    }
}

// False when the client was dropped.
bool CServeLoop::Read(Client& client)
{
    char buffer[kReadChunk];
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Drop(client.fd);
        return false;
    }
    if (got < 0)
        return true;
    client.lastHeard = Clock::now();
    // An overlong line leaves the error reply and the wish to close in
    // the session; Flush sends it.
    client.session.Receive(std::string_view(buffer, static_cast<std::size_t>(got)));
    return true;
}

// Sends what it can, handles held-back lines while the replies are few,
// and watches for what the client needs next.
void CServeLoop::Flush(Client& client)
{
    std::string& out = client.session.Output();
    for (;;) {
        while (!out.empty()) {
            const ssize_t sent = ::send(client.fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    Drop(client.fd);
                    return;
                }
                break;
            }
            out.erase(0, static_cast<std::size_t>(sent));
            // A client taking a long answer is not idle.
            client.lastHeard = Clock::now();
        }
        if (out.size() > kMaxPendingOutput || (out.empty() && client.session.Closing())) {
            Drop(client.fd);
            return;
        }
        if (out.size() >= kReadPause || client.session.Closing() || !client.session.HasLine())
            break;
        client.session.HandleLines(commands_, kReadPause);
    }
    std::uint32_t wanted = 0;
    if (!out.empty())
        wanted |= EPOLLOUT;
    if (out.size() < kReadPause && !client.session.Closing())
        wanted |= EPOLLIN;
    if (wanted != client.events) {
        client.events = wanted;
        Watch(client.fd, wanted, EPOLL_CTL_MOD);
    }
}

void CServeLoop::Notify(std::uint32_t bits)
{
    // Mixer changes never happen: the volume is fixed.
    bits &= ~static_cast<std::uint32_t>(kIdleMixer);
    for (auto& [fd, client] : clients_) {
        client->session.AddEvents(bits);
        dirty_.push_back(fd);
    }
}

// The clients whose idle an event has ended get their replies.
void CServeLoop::FlushDirty()
{
    while (!dirty_.empty()) {
        const int fd = dirty_.back();
        dirty_.pop_back();
        const auto it = clients_.find(fd);
        if (it != clients_.end())
            Flush(*it->second);
    }
}

void CServeLoop::SweepTimeouts()
{
    const auto now = Clock::now();
    std::vector<int> stale;
    for (auto& [fd, client] : clients_) {
        if (!client->session.Idle() && now - client->lastHeard > settings_.clientTimeout)
            stale.push_back(fd);
    }
    for (int fd : stale)
        Drop(fd);
}

void CServeLoop::Drop(int fd)
{
    const auto it = clients_.find(fd);
    if (it == clients_.end())
        return;
    ::epoll_ctl(epoll_.fd, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    clients_.erase(it);
}

}  // namespace velmar::serve
