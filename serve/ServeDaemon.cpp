/*
 * Sets up the daemon, runs its event loop and takes everything down again in order. The signal and
 * wake handles and the listening sockets come first, so a port in use is reported before the
 * toolkit starts. After that come the error relay, the follower and the toolkit, then the device
 * and its settings, and last the loop. Teardown relies on the reverse order of the local
 * variables, so moving a declaration changes what is still alive when another is destroyed.
 */
#include "serve/ServeDaemon.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>

#include "core/AppErrorManager.h"
#include "frontend/CPlayStateFollower.h"
#include "frontend/CWindowlessList.h"
#include "platform/TextConvert.h"
#include "serve/CErrorRelay.h"
#include "serve/CLastRefusal.h"
#include "serve/CServeLoop.h"
#include "serve/CUniqueFd.h"
#include "serve/DaemonMessage.h"
#include "serve/Listeners.h"
#include "toolkit/Toolkit.h"

namespace velmar::serve {

namespace {

// The one list used both for the blocked mask and for the signalfd, which must agree: a signal
// left unblocked would take its default action and end the process without the teardown.
sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockEndingSignals()
{
    const sigset_t set = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int RunDaemon(const ServeSettings& settings, const std::function<std::u16string()>& chooseDevice)
{
    BlockEndingSignals();
    const sigset_t set = EndingSignals();
    CUniqueFd signals(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    CUniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (signals.fd < 0 || wake.fd < 0) {
        Say("the daemon's event handles could not be made");
        return 1;
    }

    std::string error;
    CUniqueFd tcp(ListenTcp(settings.host, settings.port, &error));
    if (tcp.fd < 0) {
        Say(error);
        return 1;
    }
    CUniqueFd local;
    if (!settings.socketPath.empty()) {
        local.fd = ListenUnix(settings.socketPath, &error);
        if (local.fd < 0) {
            Say(error);
            return 1;
        }
    }

    const int wakeFd = wake.fd;
    // An eventfd takes writes of exactly eight bytes and adds them up, so several wakes before a
    // read merge into one. A write refused because the counter is full loses nothing, as the
    // handle is already readable.
    const auto wakeUp = [wakeFd] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    };
    CLastRefusal refusal;
    // Errors (a file that does not open when its turn comes) reach the
    // clients as the status's error; the service before goes on printing them.
    IAppErrorManager& previousErrors = AppErrorManager();
    CErrorRelay errors(previousErrors, refusal, wakeUp);
    SetAppErrorManager(&errors);
    // Declared after the relay and so destroyed before it: the earlier service is back in place
    // before the relay is gone.
    struct RestoreErrors {
        IAppErrorManager& previous;
        ~RestoreErrors() { SetAppErrorManager(&previous); }
    } restoreErrors{previousErrors};
    // Runs for a title that could not be played: it goes to standard error and is kept in refusal
    // for the clients.
    CPlayStateFollower follower(wakeUp, [&refusal](const std::u16string& title) {
        const std::string text = "cannot play " + Utf16ToUtf8(title);
        Say(text);
        refusal.Set(text);
    });
    CWindowlessList list;
    int viewWindow = 0;
    const TkInitParams params{&follower, &list, &list, &viewWindow};
    if (TkInitialize(&params) != kTkOk) {
        Say("the playback toolkit did not start");
        return 1;
    }
    // Made only once the toolkit has started, so TkTerminate pairs with a successful TkInitialize.
    // It is destroyed before the list, the follower and the wake handle, which the toolkit may use
    // until it ends. The socket file is removed here because closing a Unix socket leaves it
    // behind.
    struct Shutdown {
        const ServeSettings& settings;
        ~Shutdown()
        {
            TkTerminate();
            if (!settings.socketPath.empty())
                ::unlink(settings.socketPath.c_str());
        }
    } shutdown{settings};

    const std::u16string device = chooseDevice();
    if (device.empty())
        return 1;
    // The settings are constant, so the chosen device goes into a copy.
    TkEngineSettings engine = settings.engine;
    engine.device = device;
    // Without a restart: the first song opens the device for its format (only
    // --ram needs the player's queue made again).
    TkApplySettings(engine, engine.ramMode != 0);
    TkSetRepeatMode(settings.repeat);
    TkSetShuffle(settings.shuffle);

    CServeLoop loop(settings, follower, list, device, wake.fd, signals.fd, refusal);
    // local.fd is -1 here when no socket path is set.
    if (!loop.Open(tcp.fd, local.fd)) {
        Say("the daemon's event loop could not start");
        return 1;
    }
    // The port is read from the socket, so a configured port 0 is shown as the one the system
    // chose.
    Say("listening on " + settings.host + ":" + std::to_string(BoundPort(tcp.fd)) +
        (settings.socketPath.empty() ? std::string() : " and " + settings.socketPath.string()) +
        ", music folder " + settings.musicFolder.string());
    loop.Run();
    // Playback is stopped while the loop, the follower and the toolkit all still exist; leaving it
    // to the destructors would skip WaitForStop.
    TkStop();
    loop.WaitForStop();
    return 0;
}

}  // namespace velmar::serve
