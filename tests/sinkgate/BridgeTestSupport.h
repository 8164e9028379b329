#pragma once

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "sinkgate/PrivatePulseServer.h"

namespace velmar::test {

// The server of the running test, killed when a call hangs.
inline PrivatePulseServer* g_server = nullptr;

// Runs a call that must come back; a hang fails the test program at once
// (the server is killed first so that nothing is left behind).
template <class F>
auto Bounded(F f, std::chrono::seconds limit = std::chrono::seconds(15))
{
    auto result = std::async(std::launch::async, std::move(f));
    if (result.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "a call into the bridge did not return within %lld s\n",
                     static_cast<long long>(limit.count()));
        if (g_server != nullptr)
            g_server->Signal(SIGKILL);
        std::_Exit(2);
    }
    return result.get();
}

// Polls until done() holds; false when the time ran out.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// The sinks of the tests' server: two stereo sinks at different rates, a USB
// one, a four-channel one and one whose description fits no endpoint entry.
const std::vector<PrivatePulseServer::Sink>& TestSinks();

}  // namespace velmar::test
