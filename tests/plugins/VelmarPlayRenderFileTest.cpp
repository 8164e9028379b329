// velmar-play into the unpaced capture, where the file is the proof: every
// channel of a multichannel WAV or FLAC in the file, and a write that fails
// (the file size limit standing in for a full disk) reported with the
// system's reason, the file whole up to its last frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output/drivers/capture/CaptureFormat.h"
#include "plugins/DsdFixtures.h"
#include "plugins/PcmFixtures.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

struct PlayRun {
    int status = -1;
    std::string output;
};

// velmar-play on the unpaced capture, `prefix` (a limit) before it on the
// shell's line. The output goes through a pipe, which a file size limit
// does not cut short; the status follows it as a last line.
PlayRun Play(const fs::path& dir, const fs::path& file, const std::string& prefix = "",
             const std::string& options = "")
{
    const fs::path out = dir / "out.txt";
    const std::string command =
        "{ " + prefix + "'" + VELMAR_PLAY_BIN + "' --device 'File capture (unpaced)' --quiet " +
        options + Quote(file) + " </dev/null 2>&1; echo \"status=$?\"; } | cat >" + Quote(out);
    PlayRun run;
    if (std::system(command.c_str()) != 0)
        return run;
    const std::vector<std::uint8_t> bytes = ReadBytes(out);
    run.output.assign(bytes.begin(), bytes.end());
    const std::size_t at = run.output.rfind("status=");
    if (at != std::string::npos) {
        run.status = std::atoi(run.output.c_str() + at + 7);
        run.output.erase(at);
    }
    return run;
}

std::int32_t Source16(const std::vector<std::uint8_t>& data, unsigned channels, std::uint64_t frame,
                      unsigned channel)
{
    const std::size_t at = (frame * channels + channel) * 2;
    return static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
}

// The frame of the capture where the source's first frame lies (after a
// lead-in of silence, if any); -1 when the source is not found.
std::int64_t FindStart(const CaptureFile& capture, const std::vector<std::uint8_t>& data,
                       unsigned channels)
{
    constexpr std::uint64_t kProbe = 64;
    for (std::uint64_t lead = 0; lead + kProbe <= capture.Frames() && lead < 96000; ++lead) {
        bool match = true;
        for (std::uint64_t f = 0; match && f < kProbe; ++f)
            match = capture.Sample(lead + f, 0) == Source16(data, channels, f, 0) * 65536;
        if (match)
            return static_cast<std::int64_t>(lead);
    }
    return -1;
}

class VelmarPlayRenderFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(CaptureFolder());
        ClearCaptureFolder(CaptureFolder());
    }
    CaptureFile OnlyCapture()
    {
        const auto files = ListCaptureFiles(CaptureFolder());
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return {};
        std::string error;
        const auto capture = ReadCaptureFile(files[0], &error);
        EXPECT_TRUE(capture) << error;
        return capture ? *capture : CaptureFile{};
    }
    TempDir dir_;
};

TEST_F(VelmarPlayRenderFile, EveryChannelOfTheTrackIsInTheFile)
{
    struct ChannelCase {
        const char* name;
        unsigned channels;
        bool flac;
        unsigned fileChannels;  // mono is heard on both
    };
    for (const ChannelCase c :
         {ChannelCase{"six.wav", 6, false, 6}, ChannelCase{"six.flac", 6, true, 6},
          ChannelCase{"three.flac", 3, true, 3}, ChannelCase{"eight.wav", 8, false, 8},
          ChannelCase{"mono.wav", 1, false, 2}}) {
        SCOPED_TRACE(c.name);
        ClearCaptureFolder(CaptureFolder());
        PcmSpec spec;
        spec.channels = c.channels;
        spec.rate = 48000;
        spec.frames = 12000 + c.channels;
        spec.seed = c.channels;
        const std::vector<std::uint8_t> data = MakePcm(spec);
        const fs::path raw = dir_ / "source.raw";
        WriteFileBytes(raw, data);
        const fs::path wav = dir_ / (std::string(c.name) + ".wav");
        ASSERT_TRUE(RunTool("sox -t raw -r 48000 -e signed -b 16 -c " + std::to_string(c.channels) +
                            " " + Quote(raw) + " " + Quote(wav)));
        fs::path track = wav;
        if (c.flac) {
            track = dir_ / c.name;
            ASSERT_TRUE(
                RunTool("flac -s -f --channel-map=none -o " + Quote(track) + " " + Quote(wav)));
        }
        const PlayRun run = Play(dir_.path(), track);
        ASSERT_EQ(run.status, 0) << run.output;

        // The device opens once, for the track: not first at a rate and
        // channels of its own choosing.
        std::vector<std::string> opens;
        for (const std::string& line : ReadCaptureLog(CaptureFolder()))
            if (line.rfind("open ", 0) == 0)
                opens.push_back(line);
        ASSERT_EQ(opens.size(), 1u) << (opens.empty() ? "" : opens[0]);
        EXPECT_EQ(opens[0].rfind("open 48000 pcm " + std::to_string(c.fileChannels) + " ", 0), 0u)
            << opens[0];

        const CaptureFile capture = OnlyCapture();
        ASSERT_EQ(capture.channels, c.fileChannels);
        EXPECT_EQ(capture.rate, 48000u);
        const std::int64_t start = FindStart(capture, data, c.channels);
        ASSERT_GE(start, 0) << "the track's first frames are not in the file";
        ASSERT_GE(capture.Frames(), std::uint64_t(start) + spec.frames);
        std::uint64_t wrong = 0;
        for (std::uint64_t f = 0; f < spec.frames; ++f)
            for (unsigned ch = 0; ch < c.fileChannels; ++ch)
                wrong += capture.Sample(std::uint64_t(start) + f, ch) !=
                         Source16(data, c.channels, f, c.channels == 1 ? 0 : ch) * 65536;
        EXPECT_EQ(wrong, 0u);
    }
}

// Multichannel DSD, native: one DSDIFF file with every channel's bits.
TEST_F(VelmarPlayRenderFile, EveryChannelOfADsdTrackIsInTheFile)
{
    struct DsdCase {
        const char* name;
        std::size_t channels;
        bool dsf;
    };
    for (const DsdCase c : {DsdCase{"six.dsf", 6, true}, DsdCase{"five.dff", 5, false},
                            DsdCase{"six.dff", 6, false}}) {
        SCOPED_TRACE(c.name);
        ClearCaptureFolder(CaptureFolder());
        const DsdStream stream = MakeStream(c.channels, 4096 * 12, 2822400, 7);
        const fs::path track = dir_ / c.name;
        WriteBytes(track, c.dsf ? BuildDsf(stream) : BuildDff(stream));
        const PlayRun run = Play(dir_.path(), track, "", "--dsd native ");
        ASSERT_EQ(run.status, 0) << run.output;

        const CaptureFile capture = OnlyCapture();
        ASSERT_TRUE(capture.dsd);
        EXPECT_EQ(capture.rate, 2822400u);
        ASSERT_EQ(capture.channels, c.channels);
        const std::uint64_t bytes = capture.Frames() / 8;
        // After any lead-in of DSD silence, the stream's first bytes.
        std::uint64_t start = 0;
        for (; start + 64 <= bytes; ++start) {
            bool match = true;
            for (std::uint64_t i = 0; match && i < 64; ++i)
                match = capture.DsdByte(start + i, 0) == stream.channels[0][i];
            if (match)
                break;
        }
        ASSERT_LE(start + stream.Bytes(), bytes) << "the stream is not in the file";
        std::uint64_t wrong = 0;
        for (std::uint64_t i = 0; i < stream.Bytes(); ++i)
            for (unsigned ch = 0; ch < c.channels; ++ch)
                wrong += capture.DsdByte(start + i, ch) != stream.channels[ch][i];
        EXPECT_EQ(wrong, 0u);
    }
}

// The file size limit makes the capture's write fail as a full disk does:
// the run stops at once with the system's reason on stderr and exit status 1,
// and the file is whole up to the last frame that fitted.
TEST_F(VelmarPlayRenderFile, AFailedWriteStopsWithItsReason)
{
    PcmSpec spec;
    spec.channels = 2;
    spec.rate = 44100;
    spec.frames = 3 * 44100;
    const std::vector<std::uint8_t> data = MakePcm(spec);
    const fs::path wav = dir_ / "long.wav";
    WriteWav(wav, spec, data);

    // In bytes: the shells' ulimit units differ.
    constexpr std::uint64_t kLimit = 256 * 1024;
    const PlayRun run =
        Play(dir_.path(), wav, "trap '' XFSZ; prlimit --fsize=" + std::to_string(kLimit) + " ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Playback device failed: cannot write "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("File too large (device = File capture (unpaced))"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("stopped responding"), std::string::npos) << run.output;

    const CaptureFile capture = OnlyCapture();
    ASSERT_EQ(capture.channels, 2u);
    EXPECT_EQ(capture.Frames(), (kLimit - WavHeaderBytes(2)) / 8);
    const std::int64_t start = FindStart(capture, data, 2);
    ASSERT_GE(start, 0);
    std::uint64_t wrong = 0;
    for (std::uint64_t f = std::uint64_t(start); f < capture.Frames(); ++f)
        for (unsigned ch = 0; ch < 2; ++ch)
            wrong +=
                capture.Sample(f, ch) != Source16(data, 2, f - std::uint64_t(start), ch) * 65536;
    EXPECT_EQ(wrong, 0u);
    const std::vector<std::string> log = ReadCaptureLog(CaptureFolder());
    bool logged = false;
    for (const std::string& line : log)
        logged = logged || line.rfind("error cannot write ", 0) == 0;
    EXPECT_TRUE(logged);
}

// A limit below the header: the device cannot start; the reason is told
// instead of a bare error code, and no empty file is left behind.
TEST_F(VelmarPlayRenderFile, AFailedStartSaysWhy)
{
    PcmSpec spec;
    spec.frames = 4410;
    const fs::path wav = dir_ / "short.wav";
    WriteWav(wav, spec, MakePcm(spec));
    const PlayRun run = Play(dir_.path(), wav, "trap '' XFSZ; prlimit --fsize=40 ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Playback device failed: cannot write "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("File too large (device = File capture (unpaced))"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("code = "), std::string::npos) << run.output;
    EXPECT_TRUE(ListCaptureFiles(CaptureFolder()).empty());
}

}  // namespace
}  // namespace velmar::test

#endif  // VELMAR_PLAY_BIN
