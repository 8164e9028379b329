#pragma once

// Plays playlists through the toolkit calls into a capture device and reads
// the capture back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppErrorManager.h"
#include "output/CAsioDriverList.h"
#include "output/drivers/capture/CCaptureDriver.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"
#include "platform/TextConvert.h"
#include "sources/MusicDataFactory.h"
#include "support/CaptureFiles.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/Toolkit.h"

namespace velmar::test {

// A capture device paced at four times real time (unless the fixture asks
// for another pace): fast, yet the feeder stays ahead of it, so the capture
// holds exactly what was played.
inline constexpr char16_t kFastCapture[] = u"File capture (test)";
inline constexpr char16_t kUnpacedCapture[] = u"File capture (unpaced)";

class RecordingReports : public IAppErrorManager, public IAppMessageBox {
public:
    void ReportError(const std::u16string& text) override
    {
        std::lock_guard lock(mutex_);
        errors_.push_back(text);
    }
    void ShowOk(const std::u16string& text) override
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back(text);
    }
    std::vector<std::u16string> Errors()
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::vector<std::u16string> Boxes()
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

private:
    std::mutex mutex_;
    std::vector<std::u16string> errors_;
    std::vector<std::u16string> boxes_;
};

// 16-bit samples that are never 0, different for every frame and channel, so
// a lost, doubled or silent sample shows.
inline std::int16_t SignalSample(std::uint64_t frame, unsigned channel)
{
    const auto v = static_cast<int>((frame * 37 + channel * 11113) % 32000) + 1;
    return static_cast<std::int16_t>(((frame + channel) & 1) ? -v : v);
}

// A 16-bit stereo WAV holding the signal's frames [first, first + frames).
inline void WriteSignalWav(const std::filesystem::path& path, std::uint64_t first,
                           std::uint64_t frames, std::uint32_t rate = 44100)
{
    Bytes data;
    data.reserve(frames * 4);
    for (std::uint64_t f = first; f < first + frames; ++f) {
        for (unsigned c = 0; c < 2; ++c)
            PutLe(data, static_cast<std::uint16_t>(SignalSample(f, c)), 2);
    }
    WriteBytes(path, Riff(Join({Chunk("fmt ", FmtBody(1, 2, rate, 16)), Chunk("data", data)})));
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CaptureOptions options;
        options.name = Utf16ToUtf8(kFastCapture);
        options.pace = capturePace_;
        capture_ = std::make_unique<CScopedDriverProvider>(
            std::make_shared<CCaptureVariantProvider>(options));
        ClearCaptureFolder(CaptureFolder());
        SetAppErrorManager(&reports_);
        SetAppMessageBox(&reports_);
        params_ = {&callback_, &list_, &view_, &window_};
        ASSERT_EQ(TkInitialize(&params_), 0);
        settings_.device = kFastCapture;
        // With restart: the player takes the mode from these settings, not
        // from what an earlier test left in the toolkit.
        TkApplySettings(settings_, true);
    }

    void TearDown() override
    {
        TkTerminate();
        SetAppErrorManager(nullptr);
        SetAppMessageBox(nullptr);
    }

    void Apply(bool restart) { TkApplySettings(settings_, restart); }

    // For tests that check only what was written: the device paced by the
    // data renders as fast as the pipeline delivers and never records silence
    // the pipeline did not mean, however busy the machine is.
    void UseUnpacedCapture()
    {
        settings_.device = kUnpacedCapture;
        Apply(true);
    }

    // Adds a file's tracks as the list operations do.
    void Add(const std::filesystem::path& path)
    {
        const std::u16string wide = Utf8ToUtf16(path.string());
        std::unique_ptr<CMusicData> source = CreateSourceForFile(wide, Toolkit().plugins);
        ASSERT_TRUE(source);
        OpenParams params;
        params.path = wide;
        std::int32_t count = 0;
        TrackInfo track;
        if (source->Open(params) != SourceResult::Ok ||
            source->GetTrackCount(&count) != SourceResult::Ok) {
            // A file that does not open still gets a row, as a track that fails to play.
            track.path = wide;
            track.fileName = Utf8ToUtf16(path.filename().string());
            track.sourceKind = kSourceWave;
            (*TkGetPlaylist())->Append(track);
        } else {
            for (std::int32_t i = 0; i < count; ++i) {
                ASSERT_EQ(source->GetTrackInfo(i, &track), SourceResult::Ok);
                if (track.path.empty())
                    track.path = wide;
                if (track.fileName.empty())
                    track.fileName = Utf8ToUtf16(path.filename().string());
                (*TkGetPlaylist())->Append(track);
            }
        }
        list_.SetRows((*TkGetPlaylist())->GetCount());
    }

    // The signal cut into WAV files of the given frame counts, added in order.
    void AddSignalTracks(const std::vector<std::uint64_t>& lengths, std::uint32_t rate = 44100)
    {
        std::uint64_t first = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const auto path = dir_ / ("track" + std::to_string(i) + ".wav");
            WriteSignalWav(path, first, lengths[i], rate);
            first += lengths[i];
            Add(path);
        }
    }

    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::vector<RecordingCallback::State> States()
    {
        std::lock_guard lock(callback_.mutex_);
        return callback_.states;
    }
    std::vector<PlayingInfo> Playing()
    {
        std::lock_guard lock(callback_.mutex_);
        return callback_.playing;
    }
    int CountStates(std::int32_t kind)
    {
        int n = 0;
        for (const auto& s : States())
            n += s.kind == kind ? 1 : 0;
        return n;
    }
    bool WaitForStops(int count, int timeoutMs = 30000)
    {
        return WaitUntil([&] { return CountStates(kPlayStateStopped) >= count; }, timeoutMs);
    }
    std::vector<std::size_t> ListEnds()
    {
        std::lock_guard lock(callback_.mutex_);
        return callback_.listEnds;
    }
    bool WaitForListEnds(std::size_t count, int timeoutMs = 30000)
    {
        return WaitUntil([&] { return ListEnds().size() >= count; }, timeoutMs);
    }
    bool WaitForPlaying(int count, int timeoutMs = 30000)
    {
        return WaitUntil([&] { return CountStates(kPlayStatePlaying) >= count; }, timeoutMs);
    }
    // Waits until the capture log has this many closed runs.
    bool WaitForRuns(std::size_t runs, int timeoutMs = 30000)
    {
        return WaitUntil([&] { return LogLines("stop").size() >= runs; }, timeoutMs);
    }
    std::vector<std::string> LogLines(const std::string& kind)
    {
        std::vector<std::string> out;
        for (const std::string& line : ReadCaptureLog(CaptureFolder())) {
            if (line.rfind(kind + " ", 0) == 0 || line == kind)
                out.push_back(line);
        }
        return out;
    }
    std::vector<CaptureFile> Captures()
    {
        std::vector<CaptureFile> files;
        for (const auto& path : ListCaptureFiles(CaptureFolder())) {
            std::string error;
            auto file = ReadCaptureFile(path, &error);
            EXPECT_TRUE(file) << path << ": " << error;
            if (file)
                files.push_back(std::move(*file));
        }
        return files;
    }

    // Frames of a PCM capture from the first frame that is not silence.
    static std::uint64_t LeadingSilence(const CaptureFile& file)
    {
        std::uint64_t f = 0;
        while (f < file.Frames() && file.Sample(f, 0) == 0 && file.Sample(f, 1) == 0)
            ++f;
        return f;
    }

    // Checks that the capture holds the signal frames [first, first + count)
    // starting at frame at; returns the first mismatch or count.
    static std::uint64_t MatchSignal(const CaptureFile& file, std::uint64_t at, std::uint64_t first,
                                     std::uint64_t count)
    {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (at + i >= file.Frames())
                return i;
            for (unsigned c = 0; c < 2; ++c) {
                const std::int32_t expected =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(
                                                  SignalSample(first + i, c)))
                                              << 16);
                if (file.Sample(at + i, c) != expected)
                    return i;
            }
        }
        return count;
    }

    // Times real time of the capture device; a fixture may set it in its constructor.
    double capturePace_ = 4.0;
    TempDir dir_;
    std::unique_ptr<CScopedDriverProvider> capture_;
    RecordingReports reports_;
    RecordingCallback callback_;
    FakeListControl list_;
    FakePlaylistView view_;
    int window_ = 0;
    TkInitParams params_;
    TkEngineSettings settings_;
};

}  // namespace velmar::test
