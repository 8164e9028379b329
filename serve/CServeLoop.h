#pragma once

// The daemon's one network thread: epoll over the listening sockets, the
// clients, the toolkit's reports (an eventfd the follower's wake hook raises)
// and the ending signals (a signalfd), with the tag index read a few files
// between two looks. It makes the toolkit calls; replies are buffered per
// client, so playback never waits on a socket.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serve/CClientSession.h"
#include "serve/CIndexWalker.h"
#include "serve/CMusicFolder.h"
#include "serve/CPlayQueue.h"
#include "serve/CServeCommands.h"
#include "serve/CTagIndex.h"
#include "serve/CUniqueFd.h"
#include "serve/IdleEvents.h"
#include "serve/ServeDaemon.h"

namespace velmar {
class CPlayStateFollower;
class CWindowlessList;
}  // namespace velmar

namespace velmar::serve {

class CLastRefusal;

class CServeLoop {
public:
    CServeLoop(const ServeSettings& settings, CPlayStateFollower& follower, CWindowlessList& list,
               std::u16string device, int wakeFd, int signalFd, CLastRefusal& refusal);
    bool Open(int tcpFd, int unixFd);
    void Run();
    // Waits for the player's reports until it stands still, or the time is up.
    void WaitForStop();

private:
    using Clock = std::chrono::steady_clock;

    struct Client {
        int fd = -1;
        CClientSession session;
        Clock::time_point lastHeard;
        std::uint32_t events = 0;  // what epoll watches now
        Client(int socket, bool local, bool authorized)
            : fd(socket), session(local, authorized), lastHeard(Clock::now())
        {
        }
    };

    bool Watch(int fd, std::uint32_t events, int op);
    void DrainWake();
    void Dispatch(int fd, std::uint32_t events);
    void Accept(int listener, bool local);
    // False when the client was dropped.
    bool Read(Client& client);
    // Sends what it can, handles held-back lines while the replies are few,
    // and watches for what the client needs next.
    void Flush(Client& client);
    void Notify(std::uint32_t bits);
    // The clients whose idle an event has ended get their replies.
    void FlushDirty();
    void SweepTimeouts();
    void Drop(int fd);

    const ServeSettings& settings_;
    CPlayStateFollower& follower_;
    CMusicFolder music_;
    CPlayQueue queue_;
    CTagIndex index_;
    CIndexWalker walker_;
    CServeCommands commands_;
    CLastRefusal& refusal_;
    int wakeFd_;
    int signalFd_;
    int tcp_ = -1;
    int unix_ = -1;
    CUniqueFd epoll_;
    std::map<int, std::unique_ptr<Client>> clients_;
    PlayerView lastView_;
    bool ending_ = false;
    std::vector<int> dirty_;
};

}  // namespace velmar::serve
