// How soon velmar-play ends after its last sample: the time from the capture
// device writing the half that holds the track's last sample to the process
// having exited, on the paced and the unpaced file capture. The capture file
// growing is watched through inotify, the exit through a pidfd; the last
// sample's place is read back from the finished file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "CBenchFolder.h"
#include "output/drivers/capture/CaptureFormat.h"
#include "support/CaptureFiles.h"
#include "support/WavWriter.h"

extern char** environ;

namespace {

using namespace velmar;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The run's files, removed when the program ends.
const fs::path& Root()
{
    return velmar::bench::PlayerRoot("run-end");
}

// A 16-bit stereo WAV of the given length with no zero sample, so the last
// non-zero frame of the capture is the track's last frame.
fs::path Track(double seconds)
{
    const fs::path path = Root() / ("track-" + std::to_string(seconds) + ".wav");
    if (!fs::exists(path)) {
        const auto frames = static_cast<std::uint64_t>(seconds * 44100);
        test::Bytes data;
        data.reserve(frames * 4);
        for (std::uint64_t f = 0; f < frames * 2; ++f)
            test::PutLe(data, static_cast<std::uint16_t>(f * 37 % 30000 + 1), 2);
        test::WriteBytes(path,
                         test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                                test::Chunk("data", data)})));
    }
    return path;
}

struct Growth {
    Clock::time_point at;
    std::uintmax_t bytes;
};

// The capture file's size each time the folder changed.
void NoteSizes(const fs::path& folder, std::vector<Growth>& growth)
{
    const auto now = Clock::now();
    for (const fs::path& file : test::ListCaptureFiles(folder)) {
        std::error_code ec;
        const std::uintmax_t bytes = fs::file_size(file, ec);
        if (!ec)
            growth.push_back({now, bytes});
    }
}

// One run; the seconds from the last sample's write to the exit, or a
// negative number with the reason in error.
double OneRun(const std::string& device, const fs::path& track, std::string& error)
{
    const fs::path folder = test::CaptureFolder();
    fs::create_directories(folder);
    test::ClearCaptureFolder(folder);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CREATE);

    const std::string program = VELMAR_PLAY_BIN;
    const std::string trackPath = track.string();
    std::vector<char*> argv = {
        const_cast<char*>(program.c_str()),   const_cast<char*>("--quiet"),
        const_cast<char*>("--device"),        const_cast<char*>(device.c_str()),
        const_cast<char*>(trackPath.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(watch);
        error = "cannot start velmar-play";
        return -1;
    }
    // The exit as an event (glibc declares no C++ pidfd_open here).
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    std::vector<Growth> growth;
    Clock::time_point end{};
    for (;;) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0) {
            char buffer[4096];
            while (::read(watch, buffer, sizeof buffer) > 0) {
            }
            NoteSizes(folder, growth);
        }
        if ((fds[1].revents & POLLIN) != 0) {
            end = Clock::now();
            break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(exited);
    ::close(watch);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "velmar-play failed";
        return -1;
    }

    const std::vector<fs::path> files = test::ListCaptureFiles(folder);
    if (files.size() != 1) {
        error = "not one capture file";
        return -1;
    }
    const auto capture = test::ReadCaptureFile(files[0], &error);
    if (!capture)
        return -1;
    std::uint64_t last = capture->Frames();
    while (last > 0 && capture->Sample(last - 1, 0) == 0)
        --last;
    if (last == 0) {
        error = "a silent capture";
        return -1;
    }
    // The file holds the last sample once it reaches this size.
    const std::uintmax_t needed = WavHeaderBytes(capture->channels) + last * capture->channels * 4;
    const auto written = std::find_if(growth.begin(), growth.end(),
                                      [&](const Growth& g) { return g.bytes >= needed; });
    if (written == growth.end()) {
        error = "the last sample's write was not seen";
        return -1;
    }
    return std::chrono::duration<double>(end - written->at).count();
}

void EndAfterLastSample(benchmark::State& state, const std::string& device, double seconds)
{
    const fs::path track = Track(seconds);
    std::vector<double> ends;
    for (auto _ : state) {
        std::string error;
        const double end = OneRun(device, track, error);
        if (end < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(end);
        ends.push_back(end);
    }
    if (!ends.empty()) {
        std::sort(ends.begin(), ends.end());
        state.counters["worst_ms"] = ends.back() * 1000;
        state.counters["median_ms"] = ends[ends.size() / 2] * 1000;
    }
}

// The argument: the track's length in milliseconds (it moves the last sample
// within the device's half).
void BM_EndAfterLastSample_Paced(benchmark::State& state)
{
    EndAfterLastSample(state, "File capture", static_cast<double>(state.range(0)) / 1000);
}

void BM_EndAfterLastSample_Unpaced(benchmark::State& state)
{
    EndAfterLastSample(state, "File capture (unpaced)", static_cast<double>(state.range(0)) / 1000);
}

}  // namespace

BENCHMARK(BM_EndAfterLastSample_Paced)
    ->Arg(100)
    ->Arg(125)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_EndAfterLastSample_Unpaced)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

BENCHMARK_MAIN();
