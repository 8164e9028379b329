/*
 * Reads a sink's monitor source on a background thread and appends the words to a list that
 * callers copy under a lock. The thread starts only if the stream opened. The destructor joins it
 * through Finish() before it frees the stream, because the thread reads from that stream.
 */
#include "sinkgate/MonitorRecorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstring>

namespace velmar::test {

MonitorRecorder::MonitorRecorder(const std::string& sinkName, unsigned rate, unsigned channels)
    : channels_(channels)
{
    const pa_sample_spec spec{PA_SAMPLE_S32LE, rate, static_cast<std::uint8_t>(channels)};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // Asks for pieces of 20 ms, so words arrive soon after they are played: at 44100 Hz stereo
    // that is 882 frames of 8 bytes, or 7056 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &spec));
    int error = 0;
    const std::string source = sinkName + ".monitor";
    stream_ = pa_simple_new(nullptr, "sinkgate test recorder", PA_STREAM_RECORD, source.c_str(),
                            "monitor", &spec, nullptr, &attr, &error);
    if (stream_ == nullptr) {
        error_ = pa_strerror(error);
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

MonitorRecorder::~MonitorRecorder()
{
    Finish();
    if (stream_ != nullptr)
        pa_simple_free(stream_);
}

void MonitorRecorder::Finish()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void MonitorRecorder::Run()
{
    // The monitor delivers the sink's output, silence included, all the time,
    // so a read never waits long while the server lives.
    std::vector<std::uint32_t> chunk(1024 * channels_);
    // The flag is looked at between reads, so Finish() waits for the read under way.
    while (!stop_) {
        int error = 0;
        // A failed read ends the thread; the words recorded so far stay available.
        if (pa_simple_read(stream_, chunk.data(), chunk.size() * sizeof(std::uint32_t), &error) < 0)
            return;
        std::lock_guard lock(lock_);
        words_.insert(words_.end(), chunk.begin(), chunk.end());
    }
}

std::vector<std::uint32_t> MonitorRecorder::Words() const
{
    std::lock_guard lock(lock_);
    return words_;
}

std::vector<std::uint32_t> DropLeadingSilence(const std::vector<std::uint32_t>& words,
                                              unsigned channels)
{
    // Trims whole frames only, which keeps the channels aligned: with two channels, 0 0 0 5
    // becomes 0 5.
    std::size_t frame = 0;
    const std::size_t frames = words.size() / channels;
    while (frame < frames &&
           std::all_of(words.begin() + frame * channels, words.begin() + (frame + 1) * channels,
                       [](std::uint32_t w) { return w == 0; }))
        ++frame;
    return std::vector<std::uint32_t>(words.begin() + frame * channels, words.end());
}

}  // namespace velmar::test
