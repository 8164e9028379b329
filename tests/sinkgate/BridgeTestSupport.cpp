/*
 * Polls conditions against a steady-clock deadline and supplies the one list of sinks that tests
 * can start their private server with.
 */
#include "sinkgate/BridgeTestSupport.h"

#include <thread>

namespace velmar::test {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Looked at only after done() has failed, so even a limit of zero checks the condition
        // once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

const std::vector<PrivatePulseServer::Sink>& TestSinks()
{
    // Built on the first call; later calls return the same list.
    static const std::vector<PrivatePulseServer::Sink> sinks = {
        {"alpha", "Alpha Sink", 44100, "", 2},
        {"beta", "Beta Ausgang \xc3\xbc", 48000, "", 2},
        {"gamma", "VELMAR USB DAC", 96000,
         "device.bus=usb device.vendor.id=1f3a device.product.id=a3e7", 2},
        {"quad", "Quad Sink", 48000, "", 4},
        {"long", std::string(300, 'L'), 44100, "", 2},
    };
    return sinks;
}

}  // namespace velmar::test
