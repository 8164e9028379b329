#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "output/CAsioDeviceHolder.h"
#include "output/TestHost.h"
#include "platform/CModule.h"
#include "support/CaptureFiles.h"

namespace velmar::test {

// Where the test bridge library is built.
inline std::filesystem::path TestBridgeFolder()
{
    return ModuleFolder() / "testbridge";
}

// A fresh device holder and an empty capture folder for every test.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(CaptureFolder());
        ClearCaptureFolder(CaptureFolder());
        holder_ = CAsioDeviceHolder::Create(TestBridgeFolder());
    }
    void TearDown() override
    {
        TestHost::SetSwitch(nullptr);
        ASIOExit();
        holder_.reset();
        CAsioDeviceHolder::Destroy();
    }

    std::shared_ptr<CAsioDeviceHolder> holder_;
};

// Polls until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace velmar::test
