#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace velmar::test {

// Records a sink's monitor as 32-bit little-endian words through libpulse's
// simple API, on a thread of its own, from the moment the constructor returns
// (the record stream is then connected).
class MonitorRecorder {
public:
    MonitorRecorder(const std::string& sinkName, unsigned rate, unsigned channels);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool Ok() const { return stream_ != nullptr; }
    const std::string& Error() const { return error_; }
    // The words recorded so far.
    std::vector<std::uint32_t> Words() const;
    // Ends the recording (also when the server has gone).
    void Finish();

private:
    void Run();

    unsigned channels_;
    pa_simple* stream_ = nullptr;
    std::string error_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::uint32_t> words_;
    std::thread thread_;
};

// The words after the leading frames in which every channel is zero.
std::vector<std::uint32_t> DropLeadingSilence(const std::vector<std::uint32_t>& words,
                                              unsigned channels);

}  // namespace velmar::test
