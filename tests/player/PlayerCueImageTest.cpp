/*
 * Plays a twelve-second image, cut into three tracks by a cue sheet, and compares the capture with
 * the source data. Each test first plays the whole list and expects one device run with every byte
 * or sample once, then plays track 2, seeks one second into it and expects the rest of the image
 * from there. The DSD test runs for two containers and two transports, with helpers that bring
 * both transports back to plain bytes; the ALAC test compares PCM samples. Captures are read only
 * after the log shows their runs closed.
 */
#include <fstream>

#include "platform/CModule.h"
#include "player/PlayerFixture.h"
#include "plugins/DsdFixtures.h"
#include "plugins/M4aFixtures.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDsdBytesPerSecond = 2822400 / 8;  // per channel, DSD64
// A native word is 4 bytes per channel: 352800 / 4 = 88200 words a second, so 0.1 s is 8820.
constexpr std::size_t kLeadWords = 8820;                 // 0.1 s of native words

// Three tracks over one image of twelve seconds, the later two starting
// between whole seconds: frames 0, 337 and 612 of 900.
void WriteSheet(const fs::path& sheet, const std::string& image)
{
    // INDEX times are minutes:seconds:frames with 75 frames a second, so 00:04:37 is 4 * 75 + 37 =
    // 337. The temporary stream closes at the end of the statement, so the sheet is complete on
    // disk before it is added.
    std::ofstream(sheet) << "PERFORMER \"Ensemble\"\n"
                            "FILE \""
                         << image
                         << "\" WAVE\n"
                            "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:04:37\n"
                            "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:08:12\n";
}

struct ImageCase {
    const char* name;
    bool dsf;
    std::int32_t decodeMode;  // 1 native, 0 DSD over PCM
};

class PlayerCueImageTest : public PlayerTest, public ::testing::WithParamInterface<ImageCase> {
protected:
    void SetUp() override
    {
        // A missing plug-in fails the test instead of skipping it, and the assertion returns
        // before the toolkit is set up.
        ASSERT_TRUE(fs::exists(ModuleFolder() / "Plugin" / "dsf-reader.ppi"));
        PlayerTest::SetUp();
    }
};

// The DSD bytes a capture carries from `word` on, channel by channel, in
// either transport.
std::vector<std::uint8_t> CapturedDsd(const CaptureFile& file, bool native, std::uint64_t word,
                                      unsigned channel, std::size_t bytes)
{
    std::vector<std::uint8_t> out;
    out.reserve(bytes);
    if (native) {
        // Frames() counts single bits here, hence the division by 8. A capture that ends early
        // gives a short result, which callers catch by checking the size.
        for (std::size_t i = 0; i < bytes && word * 4 + i < file.Frames() / 8; ++i)
            out.push_back(file.DsdByte(word * 4 + i, channel));
        return out;
    }
    for (std::uint64_t f = word; out.size() < bytes && f < file.Frames(); ++f) {
        // A DSD over PCM word holds a marker in its top byte, then two DSD bytes, the earlier one
        // higher. Each pass adds two bytes, so an odd count would overshoot by one.
        const auto w = static_cast<std::uint32_t>(file.Sample(f, channel));
        out.push_back(static_cast<std::uint8_t>(w >> 16));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
}

TEST_P(PlayerCueImageTest, TheTracksOfAnImagePlayAsOneStreamAndASeekStaysInItsTrack)
{
    const ImageCase c = GetParam();
    settings_.decodeMode = c.decodeMode;
    Apply(false);
    const DsdStream stream = MakeStream(2, 12 * kDsdBytesPerSecond, 2822400, 11);
    const std::string image = c.dsf ? "album.dsf" : "album.dff";
    WriteBytes(dir_ / image, c.dsf ? BuildDsf(stream) : BuildDff(stream));
    WriteSheet(dir_ / "album.cue", image);
    Add(dir_ / "album.cue");
    auto& list = *TkGetPlaylist();
    ASSERT_EQ(list->GetCount(), 3);
    // The fourth entry is the end of the image, 12 * 75, so every length is a difference of
    // neighbours: 337, 275 and 288 frames.
    const std::uint32_t starts[] = {0, 337, 612, 900};
    for (int i = 0; i < 3; ++i) {
        TrackInfo t;
        ASSERT_EQ(list->GetTrack(i, t), 0);
        EXPECT_EQ(t.sourceKind, kSourcePlugin);
        EXPECT_EQ(t.startFrame, starts[i]);
        EXPECT_EQ(t.length, starts[i + 1] - starts[i]) << "track " << i;
    }

    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    // The stopped state and the closed run in the capture log are separate signals; the file is
    // read after both.
    ASSERT_TRUE(WaitForRuns(1));
    std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the tracks of one image join";
    const bool native = c.decodeMode == 1;
    const CaptureFile& whole = files[0];
    EXPECT_EQ(whole.dsd, native);
    // Lead-in once, then every byte of the image once, then only device fill.
    std::uint64_t begin = 0;
    if (!native) {
        // The markers make even silent DSD over PCM words nonzero, so a zero sample here is device
        // fill before the lead-in.
        while (begin < whole.Frames() && whole.Sample(begin, 0) == 0)
            ++begin;
    }
    // DSD over PCM carries 2 bytes a word instead of 4, so the same 0.1 s lead-in takes 17640
    // words.
    const std::uint64_t music = begin + kLeadWords * (native ? 1 : 2);
    const std::size_t bytes = stream.Bytes();
    for (unsigned ch = 0; ch < 2; ++ch) {
        const std::vector<std::uint8_t> got = CapturedDsd(whole, native, music, ch, bytes);
        ASSERT_EQ(got.size(), bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(got[i], stream.channels[ch][i]) << "channel " << ch << " byte " << i;
    }
    // Nothing after the last track: no track played on into the next one.
    if (native) {
        for (std::size_t i = (kLeadWords + bytes / 4) * 4; i < whole.Frames() / 8; ++i)
            ASSERT_EQ(whole.DsdByte(i, 0), 0x96) << "byte " << i;
    } else {
        for (std::uint64_t f = music + bytes / 2; f < whole.Frames(); ++f) {
            const auto w = static_cast<std::uint32_t>(whole.Sample(f, 0)) & 0xFFFF00u;
            ASSERT_TRUE(w == 0 || w == 0x969600u || w == 0x696900u) << "frame " << f;
        }
    }

    // Emptying the folder makes files[0] the run that the seek cuts off and files[1] the run after
    // it.
    ClearCaptureFolder(CaptureFolder());
    ASSERT_EQ(TkPlayItem(1), 0);
    // The state counts run on from the first playback, whose three tracks were already reported;
    // the fourth is this one.
    ASSERT_TRUE(WaitForPlaying(4));
    ASSERT_EQ(TkSeek(1), 0);
    ASSERT_TRUE(WaitForStops(2));
    ASSERT_TRUE(WaitUntil([&] { return LogLines("stop").size() >= 2; }));
    files = Captures();
    ASSERT_GE(files.size(), 2u);
    const CaptureFile& seek = files[1];
    // A seek restarts the device without a lead-in of its own: skip whatever
    // silence the device starts with and find where the music resumes.
    std::uint64_t at = 0;
    auto silent = [&](std::uint64_t word) {
        if (native) {
            for (int k = 0; k < 4; ++k) {
                if (seek.DsdByte(word * 4 + k, 0) != 0x96)
                    return false;
            }
            return true;
        }
        const auto w = static_cast<std::uint32_t>(seek.Sample(word, 0)) & 0xFFFF00u;
        return w == 0 || w == 0x969600u || w == 0x696900u;
    };
    // Native frames are bits, 32 to a word; otherwise each frame is one word.
    const std::uint64_t words = native ? seek.Frames() / 32 : seek.Frames();
    while (at < words && silent(at))
        ++at;
    // One second into track 2 from the track's exact start, rounded down to
    // the reader's block (2048 words in DSF, 1 in DSDIFF): inside track 2, and
    // from there on to the end of the image (track 3 joins); nothing of
    // track 1 comes back.
    const std::size_t block = c.dsf ? 2048 : 1;
    // A cue frame is 88200 / 75 = 1176 words. For DSF the second rounds down to 43 * 2048 = 88064
    // words, so from is (396312 + 88064) * 4 = 1937504 bytes; for DSDIFF it stays 88200 words,
    // giving 1938048.
    const std::size_t from = (337 * 1176 + 88200 / block * block) * 4;
    const std::vector<std::uint8_t> got = CapturedDsd(seek, native, at, 0, bytes - from);
    ASSERT_EQ(got.size(), bytes - from);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], stream.channels[0][from + i]) << "byte " << i << " after the seek";
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Images, PlayerCueImageTest,
                         ::testing::Values(ImageCase{"dsf_native", true, 1},
                                           ImageCase{"dsf_dop", true, 0},
                                           ImageCase{"dff_native", false, 1},
                                           ImageCase{"dff_dop", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, AnAlacImagePlaysTrackByTrackBitExactAndSeeksInsideATrack)
{
    ASSERT_TRUE(fs::exists(ModuleFolder() / "Plugin" / "m4a-reader.ppi"));
    const std::uint64_t frames = 12 * 44100;
    WriteSignalWav(dir_ / "album.wav", 0, frames);
    ASSERT_TRUE(EncodeM4a(dir_ / "album.wav", dir_ / "album.m4a", "-c:a alac", 44100));
    // With the WAV gone, only the encoded file can supply the samples.
    fs::remove(dir_ / "album.wav");
    WriteSheet(dir_ / "album.cue", "album.m4a");
    Add(dir_ / "album.cue");
    ASSERT_EQ((*TkGetPlaylist())->GetCount(), 3);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the tracks of one image join";
    EXPECT_EQ(LeadingSilence(files[0]), 4410u);
    // The signal has no zero samples, so the silence ends exactly at its first frame, after 0.1 s
    // of lead-in.
    EXPECT_EQ(MatchSignal(files[0], 4410, 0, frames), frames) << "every sample once, in order";
    for (std::uint64_t f = 4410 + frames; f < files[0].Frames(); ++f)
        ASSERT_EQ(files[0].Sample(f, 0), 0) << "nothing after the last track, frame " << f;

    ClearCaptureFolder(CaptureFolder());
    ASSERT_EQ(TkPlayItem(1), 0);
    ASSERT_TRUE(WaitForPlaying(4));
    ASSERT_EQ(TkSeek(1), 0);
    ASSERT_TRUE(WaitForStops(2));
    ASSERT_TRUE(WaitUntil([&] { return LogLines("stop").size() >= 2; }));
    files = Captures();
    ASSERT_GE(files.size(), 2u);
    // Track 2 starts at frame 337 (337 x 588 samples); one second into it.
    const std::uint64_t from = 337 * 588 + 44100;
    const std::uint64_t at = LeadingSilence(files[1]);
    // The match runs to the end of the image: 117600 samples left of track 2 and 169344 of track
    // 3, 286944 in all, so track 3 has to join without a gap.
    EXPECT_EQ(MatchSignal(files[1], at, from, frames - from), frames - from);
}

}  // namespace
}  // namespace velmar::test
