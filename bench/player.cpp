// Response of the whole player: TkPlay and TkSeek to the device running, and
// unpaced throughput of a long WAV playlist.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "output/AsioDriverList.h"
#include "platform/Clock.h"
#include "platform/TextConvert.h"
#include "sources/MusicDataFactory.h"
#include "support/CaptureFiles.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "support/WavWriter.h"
#include "toolkit/PlaylistCtrl.h"
#include "toolkit/Toolkit.h"

namespace {

using namespace velmar;
namespace fs = std::filesystem;

fs::path Root()
{
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "velmar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        return fs::path(pattern);
    }();
    return root;
}

void WriteWav(const fs::path& path, std::uint64_t frames)
{
    test::Bytes data(frames * 4);
    for (std::uint64_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    test::WriteBytes(path,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                            test::Chunk("data", data)})));
}

class Session {
public:
    explicit Session(const std::u16string& device)
    {
        params_ = {&callback_, &list_, &view_, &window_};
        TkInitialize(&params_);
        TkEngineSettings settings;
        settings.device = device;
        TkApplySettings(settings, false);
    }
    ~Session() { TkTerminate(); }

    void Add(const fs::path& path)
    {
        const std::u16string wide = Utf8ToUtf16(path.string());
        auto source = CreateSourceForFile(wide);
        OpenParams params;
        params.path = wide;
        TrackInfo track;
        if (source && source->Open(params) == 0 && source->GetTrackInfo(0, &track) == 0) {
            track.path = wide;
            (*TkGetPlaylist())->Append(track);
        }
        list_.SetRows((*TkGetPlaylist())->GetCount());
    }
    std::size_t Lines(const std::string& kind)
    {
        std::size_t n = 0;
        for (const std::string& line : test::ReadCaptureLog(test::CaptureFolder()))
            n += line.rfind(kind, 0) == 0 ? 1 : 0;
        return n;
    }
    bool WaitLines(const std::string& kind, std::size_t count, int timeoutMs)
    {
        const std::uint32_t start = GetTickCount();
        while (Lines(kind) < count) {
            if (TicksSince(start, GetTickCount()) > static_cast<std::uint32_t>(timeoutMs))
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    int Stops()
    {
        std::lock_guard lock(callback_.mutex_);
        return static_cast<int>(std::count_if(callback_.states.begin(), callback_.states.end(),
                                              [](const auto& s) { return s.kind == 0; }));
    }

private:
    test::RecordingCallback callback_;
    test::FakeListControl list_;
    test::FakePlaylistView view_;
    int window_ = 0;
    TkInitParams params_;
};

// TkPlay to the paced device running; the first sound follows after the lead-in.
void BM_PlayToDeviceStart(benchmark::State& state)
{
    const fs::path wav = Root() / "latency.wav";
    WriteWav(wav, 44100 * 5);
    Session session(u"File capture");
    session.Add(wav);
    for (auto _ : state) {
        test::ClearCaptureFolder(test::CaptureFolder());
        const auto t0 = std::chrono::steady_clock::now();
        TkPlay();
        if (!session.WaitLines("start", 1, 10000)) {
            state.SkipWithError("the device did not start");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        TkStop();
        session.WaitLines("close", 1, 10000);
    }
}
BENCHMARK(BM_PlayToDeviceStart)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

// TkSeek while playing to the device running again at the new place.
void BM_SeekToDeviceStart(benchmark::State& state)
{
    const fs::path wav = Root() / "seek.wav";
    WriteWav(wav, 44100 * 60);
    Session session(u"File capture");
    session.Add(wav);
    test::ClearCaptureFolder(test::CaptureFolder());
    TkPlay();
    session.WaitLines("start", 1, 10000);
    std::size_t starts = 1;
    std::uint32_t second = 1;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TkSeek(second++ % 50);
        if (!session.WaitLines("start", ++starts, 10000)) {
            state.SkipWithError("the device did not start again");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    TkStop();
}
BENCHMARK(BM_SeekToDeviceStart)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Ten minutes of 44.1/16 stereo in six tracks through the unpaced device.
void BM_UnpacedPlaylist(benchmark::State& state)
{
    constexpr std::uint64_t kTrackFrames = 44100 * 100;
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(Root() / ("long" + std::to_string(i) + ".wav"));
        if (!fs::exists(files.back()))
            WriteWav(files.back(), kTrackFrames);
    }
    for (auto _ : state) {
        test::ClearCaptureFolder(test::CaptureFolder());
        Session session(u"File capture (unpaced)");
        for (const auto& f : files)
            session.Add(f);
        const auto t0 = std::chrono::steady_clock::now();
        TkPlay();
        while (session.Stops() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["x_real_time"] = 600.0 / seconds;
    }
}
BENCHMARK(BM_UnpacedPlaylist)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
