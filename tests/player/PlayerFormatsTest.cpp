#include <algorithm>
#include <fstream>

#include "platform/CModule.h"
#include "platform/Clock.h"
#include "player/PlayerFixture.h"
#include "plugins/DsdFixtures.h"
#include "toolkit/SlotReader.h"

namespace velmar::test {
namespace {

constexpr std::uint64_t kRate = 44100;

// Looks for the DSF reader alone and lets it stand for the DSDIFF reader as well.
bool PluginsBuilt()
{
    return std::filesystem::exists(ModuleFolder() / "Plugin" / "dsf-reader.ppi");
}

TEST_F(PlayerTest, CueSheetTracksPlayAsOneSignalAndSeekStaysInTheTrack)
{
    WriteSignalWav(dir_ / "album.wav", 0, 9 * kRate);
    // The temporary stream closes with this statement, so the sheet is fully written before Add
    // opens it. The indexes fall at 0, 3 and 6 s of the nine-second WAV.
    std::ofstream(dir_ / "album.cue")
        << "PERFORMER \"Someone\"\n"
           "FILE \"album.wav\" WAVE\n"
           "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:03:00\n"
           "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:06:00\n";
    Add(dir_ / "album.cue");
    ASSERT_EQ((*TkGetPlaylist())->GetCount(), 3);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "cue tracks of one file join";
    EXPECT_EQ(LeadingSilence(files[0]), 4410u);
    EXPECT_EQ(MatchSignal(files[0], 4410, 0, 9 * kRate), 9 * kRate)
        << "gapless at the index points, bit-exact";
    // Joined tracks share one device run, yet each is still reported as playing.
    EXPECT_EQ(Playing().size(), 3u);

    ClearCaptureFolder(CaptureFolder());
    ASSERT_EQ(TkPlayItem(1), 0);
    ASSERT_TRUE(WaitForPlaying(4));
    // At four times real time 50 ms is about 0.2 s of audio, so the seek arrives well before the
    // three-second track ends.
    SleepMs(50);
    ASSERT_EQ(TkSeek(1), 0);
    ASSERT_TRUE(WaitForStops(2));
    ASSERT_TRUE(WaitUntil([&] { return LogLines("stop").size() >= 2; }));
    files = Captures();
    ASSERT_GE(files.size(), 2u);
    const CaptureFile& afterSeek = files[1];
    const std::uint64_t at = LeadingSilence(afterSeek);
    // Track 2 starts at 3 s, so the seek lands on 4 s; the two seconds compared reach the end of
    // track 2 at 6 s.
    EXPECT_EQ(MatchSignal(afterSeek, at, 4 * kRate, 2 * kRate), 2 * kRate)
        << "the seek to 1 s of track 2 plays from 4 s of the file";
}

struct DsdCase {
    const char* name;
    // 1 sends the DSD bits natively, 0 packs them into PCM words.
    std::int32_t decodeMode;
};

class PlayerDsdTest : public PlayerTest, public ::testing::WithParamInterface<DsdCase> {};

// A DSF and a DSDIFF of one rate join like two tracks of one container: one
// run of the device, the second stream right after the first.
TEST_P(PlayerDsdTest, DsfAndDffOfOneRateJoinIntoOneStream)
{
    if (!PluginsBuilt())
        GTEST_SKIP() << "the reader plug-ins are not built in this build";
    const DsdCase c = GetParam();
    settings_.decodeMode = c.decodeMode;
    UseUnpacedCapture();
    const DsdStream stream = MakeStream(2, 2822400 / 8 / 2, 2822400, 7);  // 0.5 s of DSD64
    WriteBytes(dir_ / "a.dsf", BuildDsf(stream));
    WriteBytes(dir_ / "b.dff", BuildDff(stream));
    Add(dir_ / "a.dsf");
    Add(dir_ / "b.dff");
    ASSERT_EQ((*TkGetPlaylist())->GetCount(), 2);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the DSDIFF joins the DSF";
    EXPECT_EQ(LogLines("start").size(), 1u);
    EXPECT_EQ(Playing().size(), 2u);
    const CaptureFile& file = files[0];
    const std::size_t bytes = stream.Bytes();
    if (c.decodeMode == 1) {
        ASSERT_TRUE(file.dsd);
        EXPECT_EQ(file.rate, 2822400u);
        // The render holds both streams and nothing else.
        ASSERT_EQ(file.Frames() / 8, 2 * bytes);
        for (std::size_t round = 0; round < 2; ++round) {
            for (unsigned ch = 0; ch < 2; ++ch) {
                for (std::size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(file.DsdByte(round * bytes + i, ch), stream.channels[ch][i])
                        << "track " << round << " channel " << ch << " byte " << i;
            }
        }
    } else {
        ASSERT_FALSE(file.dsd);
        EXPECT_EQ(file.rate, 176400u);
        // Two bytes a word: both streams, with markers alternating without a
        // break across the join.
        ASSERT_EQ(file.Frames(), bytes);
        const std::uint32_t first = static_cast<std::uint32_t>(file.Sample(0, 0)) >> 24;
        for (std::uint64_t f = 0; f < file.Frames(); ++f) {
            const std::uint32_t marker = static_cast<std::uint32_t>(file.Sample(f, 0)) >> 24;
            ASSERT_EQ(marker, ((f % 2 == 0) == (first == 0x05)) ? 0x05u : 0xFAu) << "frame " << f;
        }
        for (std::size_t round = 0; round < 2; ++round) {
            for (unsigned ch = 0; ch < 2; ++ch) {
                for (std::size_t k = 0; k < bytes / 2; ++k) {
                    const auto w =
                        static_cast<std::uint32_t>(file.Sample(round * bytes / 2 + k, ch));
                    ASSERT_EQ((w >> 16) & 0xFF, stream.channels[ch][2 * k]) << "frame " << k;
                    ASSERT_EQ((w >> 8) & 0xFF, stream.channels[ch][2 * k + 1]) << "frame " << k;
                    ASSERT_EQ(w & 0xFF, 0u);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, PlayerDsdTest,
                         ::testing::Values(DsdCase{"native", 1}, DsdCase{"dop", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, ExpandToRamReportsProgressThenPlays)
{
    settings_.ramMode = 1;
    Apply(true);  // the player takes the new mode before the play request behind it
    AddSignalTracks({3 * kRate});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    // Gathered after the stop, when loading is long over, so the list of percentages is complete.
    std::vector<std::intptr_t> progress;
    for (const auto& s : States()) {
        if (s.kind == kPlayStateLoading)
            progress.push_back(s.data);
    }
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 1);
    EXPECT_EQ(progress.back(), 100);
    // The bounds leave out both ends, which are checked above. The final 100 may therefore follow
    // another 100, while the values between must rise strictly.
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        EXPECT_GE(progress[i], 2);
        EXPECT_GT(progress[i], progress[i - 1]) << "each new whole percent once";
    }
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(MatchSignal(files[0], LeadingSilence(files[0]), 0, 3 * kRate), 3 * kRate);
}

// The next track is expanded while the current one plays and joins it: an
// album is one run of the device, as when streaming. Only the first track
// shows its loading.
TEST_F(PlayerTest, ExpandToRamJoinsAnAlbumInOneRun)
{
    settings_.ramMode = 1;
    UseUnpacedCapture();
    const std::vector<std::uint64_t> lengths = {kRate + 4321, kRate / 2 + 7, 30011};
    AddSignalTracks(lengths);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the tracks join";
    EXPECT_EQ(LogLines("start").size(), 1u);
    std::uint64_t total = 0;
    for (std::uint64_t n : lengths)
        total += n;
    EXPECT_EQ(files[0].Frames(), total);
    EXPECT_EQ(MatchSignal(files[0], 0, 0, total), total) << "back to back, bit-exact";
    ASSERT_EQ(Playing().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Playing()[static_cast<std::size_t>(i)].index, i);
    int loadingStarts = 0;
    for (const auto& st : States())
        loadingStarts += st.kind == kPlayStateLoading && st.data == 1;
    EXPECT_EQ(loadingStarts, 1);
}

// A list edit while the next track is held in memory: what was read ahead
// cannot be taken back from the page store, so the current track ends
// without a join where it must; whichever way, every track plays once, whole
// and in order, and nothing of an abandoned read is heard.
TEST_F(PlayerTest, ExpandToRamListEditDuringTheReadAheadPlaysEveryTrackOnce)
{
    settings_.ramMode = 1;
    Apply(true);
    // The first outlasts the feeder's lead, so the read-ahead is still queued.
    const std::vector<std::uint64_t> lengths = {4 * kRate, kRate / 3, kRate / 4};
    AddSignalTracks({lengths[0], lengths[1]});
    const auto third = dir_ / "third.wav";
    WriteSignalWav(third, lengths[0] + lengths[1], lengths[2], kRate);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(1));
    ASSERT_EQ(TkAddFileList({Utf8ToUtf16(third.string())}), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_EQ(Playing().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Playing()[static_cast<std::size_t>(i)].index, i);
    const std::uint64_t total = lengths[0] + lengths[1] + lengths[2];
    const std::vector<std::uint64_t> ends = {lengths[0], lengths[0] + lengths[1], total};
    ASSERT_TRUE(WaitUntil([&] { return Captures().size() == LogLines("stop").size(); }));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_GE(files.size(), 1u);
    ASSERT_LE(files.size(), 2u);
    std::uint64_t played = 0;
    for (const CaptureFile& file : files) {
        const std::uint64_t at = LeadingSilence(file);
        played += MatchSignal(file, at, played, total - played);
        EXPECT_NE(std::find(ends.begin(), ends.end(), played), ends.end())
            << "a run ends with a whole track, at " << played;
    }
    EXPECT_EQ(played, total) << "every track once, in order";
}

TEST_F(PlayerTest, ExpandToRamRefusesATrackTheMemoryCannotHold)
{
    const auto meminfo = dir_ / "meminfo";
    // Below the 350 MiB the system keeps for itself: no track fits.
    std::ofstream(meminfo) << "MemTotal:         300000 kB\nMemAvailable:     250000 kB\n";
    // Has to be in place before play is requested. The track itself needs only 3 * 44100 * 4 =
    // 529200 bytes, so it is the reserve that rules it out, not its size.
    SetMemInfoPath(meminfo.string());
    settings_.ramMode = 1;
    Apply(true);
    AddSignalTracks({3 * kRate});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    // The box is waited for separately from the stop; once it is there the refusal has been
    // decided, and the path can be changed again.
    ASSERT_TRUE(WaitUntil([&] { return !reports_.Boxes().empty(); }));
    SetMemInfoPath("");
    EXPECT_EQ(reports_.Boxes(), (std::vector<std::u16string>{u"Not enough memory"}));
    // A start that must not happen cannot be waited for, so a late one gets 200 ms to show up in
    // the log.
    SleepMs(200);
    EXPECT_TRUE(LogLines("start").empty()) << "output never started";
}

}  // namespace
}  // namespace velmar::test
