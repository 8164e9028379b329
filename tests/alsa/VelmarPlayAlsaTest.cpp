// The command-line player on the ALSA test DACs: a device that goes away
// under it ends the run with a message and status 1.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alsa/AlsaTestDevices.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// The outcome of one run of the player. The status stays -1 unless the shell exited normally, so
// such a run can match neither the 0 nor the 1 that the tests expect.
struct PlayRun {
    int status = -1;
    std::string err;
};

// Runs the player through the shell and returns when it has ended. The single quotes keep the
// spaces and parentheses of a device name in one argument; a name with a quote in it would break
// the command. Each run overwrites err.txt in `dir`, so its text is read back before returning.
PlayRun PlayOn(const std::string& device, const fs::path& file, const TempDir& dir)
{
    const fs::path err = dir / "err.txt";
    const std::string command = std::string("'") + VELMAR_PLAY_BIN + "' --quiet --device '" +
                                device + "' '" + file.string() + "' </dev/null >/dev/null 2>'" +
                                err.string() + "'";
    PlayRun run;
    const int raw = std::system(command.c_str());
    // std::system gives a wait status, not an exit code, so the code has to be unpacked before it
    // can be compared.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    std::ostringstream s;
    s << in.rdbuf();
    run.err = s.str();
    return run;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(VelmarPlayAlsa, OutputThatGoesAwayIsReportedAndFailsTheRun)
{
    TempDir dir;
    // Five seconds; the unplugging DAC goes after 20000 frames.
    const fs::path wav = dir / "five.wav";
    // Four bytes a frame (two channels of 16 bits) make 220500 frames, so the limit of 20000 falls
    // within the first half second of the track.
    WriteBytes(wav, Riff(Join({Chunk("fmt ", FmtBody(1, 2, 44100, 16)),
                               Chunk("data", Pattern(5 * 44100 * 4))})));
    struct Case {
        const char* device;  // as typed: letter case need not match
        int status;
        std::size_t messages;
    };
    for (const Case& c :
         {Case{"test dac (velmar_unplug)", 1, 1}, Case{"Test DAC (velmar_dac)", 0, 0}}) {
        const PlayRun run = PlayOn(c.device, wav, dir);
        EXPECT_EQ(run.status, c.status) << c.device << "\n" << run.err;
        // The driver's reason, once.
        EXPECT_EQ(Count(run.err, "velmar-play: Playback device failed: the device "), c.messages)
            << run.err;
        // The message has the name as the device list spells it, even though the case above typed
        // it in lower case.
        EXPECT_EQ(Count(run.err, "(device = Test DAC (velmar_unplug))\n"), c.messages) << run.err;
        // A device that tells its failure must not be reported as a silent one as well.
        EXPECT_EQ(Count(run.err, "stopped responding"), 0u) << run.err;
    }
}

// Values run from 1 to 30000 and are never zero, so a sample can't be taken for silence. The step
// of 1009 keeps the six channels of a frame apart: frame 0 starts 1, 1010, 2019, and frame 1 has
// -8 in channel 0.
std::int16_t SixChannelSample(std::uint64_t frame, unsigned channel)
{
    const auto v = static_cast<int>((frame * 7 + channel * 1009) % 30000) + 1;
    return static_cast<std::int16_t>((frame & 1) ? -v : v);
}

// Puts a little-endian word together byte by byte, whatever the host's order; the caller makes
// sure that four bytes are there.
std::uint32_t RecordedWord(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// A six-channel track opens a DAC that has six channels with six, each
// channel at its speaker's slot; a DAC of two refuses it with both counts.
TEST(VelmarPlayAlsa, SixChannelsReachTheirSpeakersOrAreRefused)
{
    TempDir dir;
    constexpr std::uint64_t kFrames = 22050;
    Bytes raw;
    for (std::uint64_t f = 0; f < kFrames; ++f)
        for (unsigned c = 0; c < 6; ++c)
            PutLe(raw, static_cast<std::uint16_t>(SixChannelSample(f, c)), 2);
    WriteBytes(dir / "six.raw", raw);
    const fs::path wav = dir / "six.wav";
    const std::string sox = "sox -t raw -r 44100 -e signed -b 16 -c 6 '" +
                            (dir / "six.raw").string() + "' '" + wav.string() + "'";
    // Needs sox on the machine: without it the test fails here, it is not skipped.
    ASSERT_EQ(std::system(sox.c_str()), 0);

    struct SixCase {
        const char* pcm;
        // For each slot of the device's frame, the source channel expected there. On velmar_hda
        // slot 2 is the rear left, which is source channel 4, and slot 4 is the centre, source
        // channel 2.
        std::vector<unsigned> hostOfSlot;  // empty: refused
    };
    for (const SixCase& c :
         {SixCase{"velmar_multi", {0, 1, 2, 3, 4, 5}}, SixCase{"velmar_hda", {0, 1, 4, 5, 2, 3}},
          SixCase{"velmar_dac", {}}}) {
        SCOPED_TRACE(c.pcm);
        const PlayRun run = PlayOn(std::string("Test DAC (") + c.pcm + ")", wav, dir);
        if (c.hostOfSlot.empty()) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(Count(run.err,
                            "(device = Test DAC (velmar_dac) / 2 channels, source 6 "
                            "channels)"),
                      1u)
                << run.err;
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::uint8_t> heard = ReadRecording(std::string(c.pcm) + ".raw");
        constexpr std::size_t kFrameBytes = 6 * 4;
        ASSERT_EQ(heard.size() % kFrameBytes, 0u);
        std::size_t start = 0;
        // Slot 0 holds source channel 0 in both accepted cases, and that is never zero, so the
        // first nonzero word there marks the track's first frame.
        while (start < heard.size() && RecordedWord(heard, start) == 0)
            start += kFrameBytes;
        // Keeps the reads below inside the recording; silence after the track may make it longer.
        ASSERT_GE((heard.size() - start) / kFrameBytes, kFrames);
        std::uint64_t wrong = 0;
        // Counts wrong words, so a swapped pair of channels gives one failure and not thousands. A
        // 16-bit sample sits in the upper half of the 32-bit word: -8 is expected as 0xFFF80000.
        for (std::uint64_t f = 0; f < kFrames; ++f)
            for (unsigned slot = 0; slot < 6; ++slot)
                wrong += RecordedWord(heard, start + f * kFrameBytes + slot * 4) !=
                         std::uint32_t(SixChannelSample(f, c.hostOfSlot[slot]) * 65536);
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
}  // namespace velmar::test

#endif
