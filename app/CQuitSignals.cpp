/*
 * Carries SIGTERM and SIGINT into the event loop through the pipe in g_pipe: the handler writes a
 * byte, and the notifier drains it and emits quitRequested().
 */
#include "app/CQuitSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace velmar {
namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int)
{
    // write() may change errno, which the interrupted code might be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CQuitSignals::CQuitSignals(QObject* parent) : QObject(parent)
{
    // If a pipe is already open or cannot be made, notifier_ stays null and the destructor leaves
    // everything alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // The pipe does not block, so the loop ends when it is empty; signals that piled up give
        // one request.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        emit quitRequested();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

CQuitSignals::~CQuitSignals()
{
    if (notifier_ == nullptr)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // The default handlers are back by now, so a new signal cannot write to the closing pipe.
    delete notifier_;
    notifier_ = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace velmar
