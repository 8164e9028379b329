// Response of the whole player: TkPlay and TkSeek to the device running, the
// same calls and TkNext and a resume to their first sound at the paced ALSA
// test DAC, and unpaced throughput of a long WAV playlist.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "FolderChanges.h"
#include "output/CAsioDriverList.h"
#include "platform/Clock.h"
#include "platform/TextConvert.h"
#include "sources/MusicDataFactory.h"
#include "support/CaptureFiles.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "support/WavWriter.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/Toolkit.h"

namespace {

using namespace velmar;
namespace fs = std::filesystem;

// Measures how fast the player answers. Each benchmark makes its WAV files under one temporary
// root, opens a Session on a chosen output device, calls the toolkit's free functions and then
// waits for evidence of the effect: lines in the capture log, frames in the DAC's recording, or
// state reports kept by the callback. The clock is read once that evidence is seen, so the polling
// or file watching is part of the figure. The root must exist before a Session does, because
// making it also points the XDG folders there for the whole process.
fs::path Root()
{
    static const fs::path root = [] {
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name
        // afterwards.
        std::string pattern = (fs::temp_directory_path() / "velmar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        return fs::path(pattern);
    }();
    return root;
}

// A frame is 4 bytes, two channels of 16 bits, so five seconds at 44100 take 882000 bytes, built
// whole in memory. The bytes step by 7 modulo 256 and repeat every 64 frames, so a position cannot
// be told from them as it can with WriteCodedWav.
void WriteWav(const fs::path& path, std::uint64_t frames)
{
    test::Bytes data(frames * 4);
    for (std::uint64_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    test::WriteBytes(path,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                            test::Chunk("data", data)})));
}

// Every frame says where it is: left the low 16 bits of its frame number,
// right the track in the top four bits and the next 12 bits of the number.
void WriteCodedWav(const fs::path& path, std::uint32_t track, std::uint64_t frames)
{
    test::Bytes data(frames * 4);
    for (std::uint64_t f = 0; f < frames; ++f) {
        const auto left = static_cast<std::uint16_t>(f);
        // The track must be 1 to 15, as DacWatch takes 0 for silence. Frame 1323000 of track 2, at
        // 30 seconds, is 20 * 65536 + 12280, which gives left 12280 and right 0x2014.
        const auto right = static_cast<std::uint16_t>((track << 12) | ((f >> 16) & 0xFFF));
        data[f * 4] = static_cast<std::uint8_t>(left);
        data[f * 4 + 1] = static_cast<std::uint8_t>(left >> 8);
        data[f * 4 + 2] = static_cast<std::uint8_t>(right);
        data[f * 4 + 3] = static_cast<std::uint8_t>(right >> 8);
    }
    test::WriteBytes(path,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                            test::Chunk("data", data)})));
}

#ifdef VELMAR_TEST_DAC_MODULE
// The tests' DAC at real-time pace, recording what it is given.
fs::path UseRecordingDac()
{
    const fs::path record = Root() / "dac.raw";
    const fs::path conf = Root() / "alsa.conf";
    // ALSA_CONFIG_PATH replaces the default configuration, so the first line pulls the system's
    // own back in. The temporary stream closes at the end of this statement, so the file is
    // complete before the variable names it.
    std::ofstream(conf) << "</usr/share/alsa/alsa.conf>\n"
                        << "pcm_type.velmartest { lib \"" << VELMAR_TEST_DAC_MODULE << "\" }\n"
                        << "pcm.bench_dac { type velmartest formats \"S32_LE DSD_U32_BE\" "
                           "rate_min 44100 rate_max 384000 channels 2 speed 1 record \""
                        << record.string() << "\" }\n"
                        << "velmar.outputs { bench_dac \"Bench DAC\" }\n";
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    return record;
}

// Reads the DAC's recording as it grows and finds coded frames in it.
class DacWatch {
public:
    // changes_ is built from record_, because the parameter has been moved from by then; record_
    // must therefore stay declared before changes_.
    explicit DacWatch(fs::path record) : record_(std::move(record)), changes_(record_.parent_path())
    {
    }

    // Skips what is recorded so far.
    void Skip()
    {
        std::error_code ec;
        const auto size = fs::file_size(record_, ec);
        // Rounded down to a whole 8-byte frame, so 1003 bytes give 1000 and Scan stays aligned. A
        // recording that does not exist yet counts as empty.
        offset_ = ec ? 0 : size - size % 8;
    }
    // One above the highest value four bits can hold, so no coded frame carries it.
    static constexpr std::uint32_t kAnyTrack = 16;
    // Waits for a recorded frame of `track` (or of any, kAnyTrack) whose
    // number is in [from, to); track 0: any byte at all. False after timeoutMs.
    bool WaitFor(std::uint32_t track, std::uint64_t from, std::uint64_t to, int timeoutMs)
    {
        // Scan keeps its place in offset_ between calls, so a repeated check reads just the frames
        // added since the last one.
        return changes_.WaitUntil([&] { return Scan(track, from, to); }, timeoutMs);
    }

private:
    bool Scan(std::uint32_t track, std::uint64_t from, std::uint64_t to)
    {
        // The DAC starts its recording afresh whenever the device is opened.
        std::error_code ec;
        const auto size = fs::file_size(record_, ec);
        // A file shorter than what was already read must be a new recording, so reading restarts
        // at its beginning.
        if (!ec && size < offset_)
            offset_ = 0;
        std::ifstream in(record_, std::ios::binary);
        in.seekg(std::streamoff(offset_));
        std::uint8_t frame[8];
        while (in.read(reinterpret_cast<char*>(frame), 8)) {
            // Advances by whole frames: a half-written one fails the read and is read again next
            // time. A matching frame is consumed too, so the next wait starts behind it.
            offset_ += 8;
            if (track == 0)
                return true;
            // S32_LE words carry the 16-bit samples in their upper halves.
            const std::uint32_t left = frame[2] | (frame[3] << 8);
            const std::uint32_t right = frame[6] | (frame[7] << 8);
            // Undoes WriteCodedWav: right 0x2014 and left 12280 give (0x014 << 16) | 12280 =
            // 1323000, and the top four bits give track 2.
            const std::uint64_t number = (std::uint64_t(right & 0xFFF) << 16) | left;
            const std::uint32_t found = right >> 12;
            // Track 0 is the lead-in silence, which would otherwise pass for frame 0 of a track.
            if (found != 0 && (track == kAnyTrack || found == track) && number >= from &&
                number < to) {
                lastTrack_ = found;
                return true;
            }
        }
        return false;
    }

public:
    // Track of the last coded match. A wait for track 0 returns before this is set and leaves the
    // earlier value.
    std::uint32_t LastTrack() const { return lastTrack_; }

private:
    fs::path record_;
    velmar::bench::CFolderChanges changes_;
    std::uint32_t lastTrack_ = 0;
    std::uint64_t offset_ = 0;
};
#endif

// Keeps the toolkit initialized for as long as the object lives, with recording and fake objects
// in place of a user interface. The benchmarks call TkPlay and the other functions directly in
// between.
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
    // Runs before the members are destroyed, so the callback, list and view that params_ points to
    // outlive the toolkit's use of them.
    ~Session() { TkTerminate(); }

    void Add(const fs::path& path)
    {
        const std::u16string wide = Utf8ToUtf16(path.string());
        auto source = CreateSourceForFile(wide);
        OpenParams params;
        params.path = wide;
        TrackInfo track;
        // The source is opened just to read the details of its first track and is released on
        // return. A file that fails here is not appended, so the playlist stays shorter.
        if (source && source->Open(params) == SourceResult::Ok &&
            source->GetTrackInfo(0, &track) == SourceResult::Ok) {
            track.path = wide;
            (*TkGetPlaylist())->Append(track);
        }
        // Keeps the fake list's row count equal to the playlist's, whether or not the file was
        // added.
        list_.SetRows((*TkGetPlaylist())->GetCount());
    }
    std::size_t Lines(const std::string& kind)
    {
        std::size_t n = 0;
        // rfind with position 0 can match only at the start of the line, so a kind that appears
        // further in is not counted. The whole log is read again on each call.
        for (const std::string& line : test::ReadCaptureLog(test::CaptureFolder()))
            n += line.rfind(kind, 0) == 0 ? 1 : 0;
        return n;
    }
    bool WaitLines(const std::string& kind, std::size_t count, int timeoutMs)
    {
        // Compares with the total in the log, not with new lines, so callers either clear the
        // capture folder first or pass a running count. Lines already there make it return true at
        // once.
        const std::uint32_t start = GetTickCount();
        while (Lines(kind) < count) {
            if (TicksSince(start, GetTickCount()) > static_cast<std::uint32_t>(timeoutMs))
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Until the last report is a stop (or there is none yet).
    void WaitStopped()
    {
        WaitLast([](const auto& st) { return st.kind == kPlayStateStopped; });
    }
    void WaitPaused()
    {
        // Both the kind and a data value of 0 must match; a pause report with other data keeps it
        // waiting.
        WaitLast([](const auto& st) { return st.kind == kPlayStatePause && st.data == 0; });
    }
    int Stops()
    {
        // Counts over all reports since the Session was made, so a fresh Session starts at 0.
        std::lock_guard lock(callback_.mutex_);
        return static_cast<int>(std::count_if(callback_.states.begin(), callback_.states.end(),
                                              [](const auto& s) { return s.kind == 0; }));
    }

private:
    template <typename Match>
    void WaitLast(Match match)
    {
        // Looks at the newest report alone and returns at once if there is none. It also returns
        // after 10 seconds without a match, and has no result that tells the cases apart.
        const std::uint32_t start = GetTickCount();
        for (;;) {
            {
                // The lock ends with this block, before the sleep, so that the callback can add
                // the report being waited for.
                std::lock_guard lock(callback_.mutex_);
                if (callback_.states.empty() || match(callback_.states.back()))
                    return;
            }
            if (TicksSince(start, GetTickCount()) > 10000)
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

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
        // Emptied in each round, so that the first "start" line in the log belongs to the TkPlay
        // below.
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
        // Waits outside the measured time until the device has closed, so that its last lines do
        // not land in the next round's log.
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
    // The log is not cleared between seeks, so the count goes on: the first seek waits for the
    // second "start" line, the next for the third.
    std::size_t starts = 1;
    std::uint32_t second = 1;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The modulus keeps the target between 0 and 49 seconds, inside the 60-second file; the 20
        // rounds use 1 to 20.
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

#ifdef VELMAR_TEST_DAC_MODULE
// Calls to their first sound at the paced ALSA test DAC: from stopped, a seek,
// the next track and a resume, each while playing (the lead-in silence that a
// start plays first counts as its first sound); a pause to its report, which
// follows the device's stop.
void BM_DacResponse(benchmark::State& state)
{
    // Must come before the Session, since it sets the environment that makes the bench device
    // known to ALSA.
    const fs::path record = UseRecordingDac();
    constexpr std::uint64_t kFrames = 44100 * 60;
    for (std::uint32_t t = 1; t <= 3; ++t)
        WriteCodedWav(Root() / ("coded" + std::to_string(t) + ".wav"), t, kFrames);
    Session session(u"Bench DAC (bench_dac)");
    for (std::uint32_t t = 1; t <= 3; ++t)
        session.Add(Root() / ("coded" + std::to_string(t) + ".wav"));
    DacWatch dac(record);
    const auto ms = [](auto from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
            .count();
    };
    std::vector<double> play, seek, next, pause, resume;
    for (auto _ : state) {
        TkStop();
        // The old sound has to end before Skip, or its last frames would count as the answer to
        // the play call.
        session.WaitStopped();
        dac.Skip();
        auto t0 = std::chrono::steady_clock::now();
        TkPlayItem(0);
        if (!dac.WaitFor(0, 0, 0, 10000)) {
            state.SkipWithError("no sound after play");
            break;
        }
        play.push_back(ms(t0));
        // The wait above may have ended on silence. This one waits for a coded frame, so that
        // LastTrack names the track really playing.
        if (!dac.WaitFor(DacWatch::kAnyTrack, 0, kFrames, 10000)) {
            state.SkipWithError("no track plays");
            break;
        }
        const std::uint32_t track = dac.LastTrack();
        const std::uint64_t at = 30 * 44100;
        dac.Skip();
        t0 = std::chrono::steady_clock::now();
        TkSeek(30);
        // Accepts one second from the target, frames 1323000 to 1367099. Sound from before the
        // seek lies near the start of the track and does not match.
        if (!dac.WaitFor(track, at, at + 44100, 10000)) {
            state.SkipWithError("the seek is not heard");
            break;
        }
        seek.push_back(ms(t0));
        dac.Skip();
        t0 = std::chrono::steady_clock::now();
        TkNext();
        // The old track is past frame 1323000 by now, so its remaining frames cannot fall into the
        // first second; a number below 44100 comes from a fresh start, and the track must differ
        // as well.
        if (!dac.WaitFor(DacWatch::kAnyTrack, 0, 44100, 10000) || dac.LastTrack() == track) {
            state.SkipWithError("the next track is not heard");
            break;
        }
        next.push_back(ms(t0));
        t0 = std::chrono::steady_clock::now();
        TkPause();
        session.WaitPaused();
        pause.push_back(ms(t0));  // the device is stopped before the report
        // Done after the pause is reported, so that what is found next was recorded after the
        // resume.
        dac.Skip();
        t0 = std::chrono::steady_clock::now();
        TkPause();
        if (!dac.WaitFor(DacWatch::kAnyTrack, 0, kFrames, 10000)) {
            state.SkipWithError("the resume is not heard");
            break;
        }
        resume.push_back(ms(t0));
    }
    TkStop();
    // Sorts its own copy, so the samples keep their order. With ten values it takes v[5], the
    // sixth smallest; without any, after an early break, it gives 0.
    const auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto worst = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    state.counters["play_ms"] = median(play);
    state.counters["play_max_ms"] = worst(play);
    state.counters["seek_ms"] = median(seek);
    state.counters["seek_max_ms"] = worst(seek);
    state.counters["next_ms"] = median(next);
    state.counters["next_max_ms"] = worst(next);
    state.counters["pause_ms"] = median(pause);
    state.counters["pause_max_ms"] = worst(pause);
    state.counters["resume_ms"] = median(resume);
    state.counters["resume_max_ms"] = worst(resume);
}
BENCHMARK(BM_DacResponse)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Ten minutes of 44.1/16 stereo in six tracks through the unpaced device.
void BM_UnpacedPlaylist(benchmark::State& state)
{
    constexpr std::uint64_t kTrackFrames = 44100 * 100;
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(Root() / ("long" + std::to_string(i) + ".wav"));
        // The files stay in the root, so a repeated run of this benchmark uses them again.
        if (!fs::exists(files.back()))
            WriteWav(files.back(), kTrackFrames);
    }
    for (auto _ : state) {
        test::ClearCaptureFolder(test::CaptureFolder());
        // Made anew in each round: an empty playlist, and a callback whose first stop report marks
        // the end of playback.
        Session session(u"File capture (unpaced)");
        for (const auto& f : files)
            session.Add(f);
        const auto t0 = std::chrono::steady_clock::now();
        TkPlay();
        while (session.Stops() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Six tracks of 100 seconds are 600 seconds of music, so finishing in 3 seconds gives 200.
        state.counters["x_real_time"] = 600.0 / seconds;
    }
}
BENCHMARK(BM_UnpacedPlaylist)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
