// The pure parts of the front-end library: device lookup, the play-state
// follower's bookkeeping and end of the run, the format texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "frontend/CPlayStateFollower.h"
#include "frontend/DeviceChoice.h"
#include "frontend/TrackFormatText.h"

namespace velmar {
namespace {

using namespace std::chrono_literals;

// An exact match wins. Failing that, names are compared with ASCII letters folded, and a spelling
// that then fits more than one name is reported as kSeveral instead of one being picked.
TEST(DeviceLookup, ExactThenWithoutLetterCase)
{
    // The third and fourth names are the same but for letter case, which is what makes a lookup
    // ambiguous. The first is the beginning of the second, so matching by prefix would show as
    // well.
    const std::vector<std::u16string> names = {u"File capture", u"File capture (unpaced)",
                                               u"USB DAC: PCM (hw:1,0)", u"usb dac: pcm (hw:1,0)",
                                               u"Card A"};
    struct Case {
        std::u16string wanted;
        DeviceMatch match;
        // The name as the list spells it, not as it was asked for; empty unless the match is
        // kFound.
        std::u16string name;
    };
    const Case cases[] = {
        {u"File capture", DeviceMatch::kFound, u"File capture"},
        {u"FILE CAPTURE", DeviceMatch::kFound, u"File capture"},
        {u"file capture (UNPACED)", DeviceMatch::kFound, u"File capture (unpaced)"},
        // Two names differ only in case: the exact one is taken, a third spelling fits both.
        {u"usb dac: pcm (hw:1,0)", DeviceMatch::kFound, u"usb dac: pcm (hw:1,0)"},
        {u"Usb Dac: Pcm (hw:1,0)", DeviceMatch::kSeveral, u""},
        {u"Card", DeviceMatch::kNone, u""},
        {u"", DeviceMatch::kNone, u""},
        // Only ASCII letters fold: no other character is taken as a letter.
        {u"C\u00c1rd A", DeviceMatch::kNone, u""},
    };
    for (const Case& c : cases) {
        const DeviceLookup found = FindDevice(names, c.wanted);
        // Narrowing the characters one by one serves the failure message alone.
        EXPECT_EQ(found.match, c.match) << std::string(c.wanted.begin(), c.wanted.end());
        EXPECT_TRUE(found.name == c.name) << std::string(c.wanted.begin(), c.wanted.end());
    }
    EXPECT_EQ(FindDevice({}, u"x").match, DeviceMatch::kNone);
}

// Follows one listener through a session on a single thread, counting the wakes: a report that
// changes what is shown wakes the front end once, while Take and Peek do not.
TEST(PlayStateFollower, ReportsFillTheSnapshotAndWakeTheFrontEnd)
{
    std::atomic<int> wakes{0};
    std::vector<std::u16string> refused;
    CPlayStateFollower follower([&] { ++wakes; },
                                [&](const std::u16string& title) { refused.push_back(title); });

    // Allocated here and never deleted by the test: the record is handed over with the report, its
    // pointer cast to the integer argument.
    auto* info = new PlayingInfo;
    info->index = 3;
    info->lengthSeconds = 125;
    follower.OnPlayStateChanged(kPlayStatePlaying, reinterpret_cast<std::intptr_t>(info));
    follower.OnPlayTime(7, 100);
    follower.OnPlayTime(7, 100);  // the same second again: nothing to show
    // Take also clears the mark of a new track, as the second Take below shows, while Peek leaves
    // the snapshot as it is.
    PlayStateSnapshot state = follower.Take();
    EXPECT_EQ(state.index, 3);
    EXPECT_EQ(state.length, 125u);
    EXPECT_EQ(state.elapsed, 7);
    EXPECT_EQ(state.started, 1);
    EXPECT_TRUE(state.newTrack);
    // One wake for the start and one for the first time report; the repeated second adds none.
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_FALSE(follower.Take().newTrack);  // taken once

    // With kPlayStatePause the argument 0 means paused and 1 means resumed.
    follower.OnPlayStateChanged(kPlayStatePause, 0);
    EXPECT_TRUE(follower.Peek().paused);
    follower.OnPlayStateChanged(kPlayStatePause, 1);
    EXPECT_FALSE(follower.Peek().paused);
    // A title reported with false is a track that could not be played: it is counted and its name
    // goes to the second callback. The string is handed over like the record above.
    follower.OnTrackTitle(new std::u16string(u"broken.wav"), false);
    follower.OnPlayStateChanged(kPlayStateStopped, 0);
    state = follower.Peek();
    EXPECT_EQ(state.unplayable, 1);
    EXPECT_EQ(state.stops, 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0] == u"broken.wav");
    // The two from before, plus pause, resume, the refused title and the stop.
    EXPECT_EQ(wakes.load(), 6);
    // A new track starts its time from zero.
    follower.OnPlayStateChanged(kPlayStatePlaying,
                                reinterpret_cast<std::intptr_t>(new PlayingInfo{10, 4, 0}));
    // The earlier track had reached 7 seconds, and that must not carry over to this one.
    EXPECT_EQ(follower.Peek().elapsed, 0);
    EXPECT_EQ(follower.Peek().index, 4);
}

TEST(PlayStateFollowerConcurrency, ReportsFromManyThreadsAreAllCounted)
{
    // Atomic, because the callback runs for reports made on four threads at once.
    std::atomic<int> wakes{0};
    // Refused titles are reported below without a callback to take them, so an empty one must be
    // accepted.
    CPlayStateFollower follower([&] { ++wakes; }, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                follower.OnPlayStateChanged(
                    kPlayStatePlaying, reinterpret_cast<std::intptr_t>(new PlayingInfo{1, i, 0}));
                follower.OnTrackTitle(new std::u16string(u"x"), false);
            }
        });
    }
    // The totals are final only once the threads have ended: 4 threads with 500 rounds give 2000
    // starts and 2000 refused titles, and two wakes a round make 4000.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(follower.Peek().started, 2000);
    EXPECT_EQ(follower.Peek().unplayable, 2000);
    EXPECT_EQ(wakes.load(), 4000);
}

// A stop also happens between two tracks, so it must not be taken for the end of the run; only
// kEnd sets listEnded, and a later start clears it again.
TEST(PlayStateFollower, OnlyTheListEndReportEndsTheRun)
{
    // Report sequences as the player makes them; a skip stops and starts again.
    enum Report { kStart, kStop, kRefused, kPause, kResume, kEnd };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        bool ended;
    };
    // The rows without kEnd must stay open even when their last report is a stop. "nothing could
    // play" ends without a single start, so the end must not depend on one.
    const Case cases[] = {
        {"nothing reported yet", {}, false},
        {"a track plays", {kStart}, false},
        {"an unplayable track skipped, stopped in between", {kStart, kRefused, kStop}, false},
        {"skipped, and the next one starts", {kStart, kRefused, kStop, kStart}, false},
        {"paused", {kStart, kPause}, false},
        {"the last track played out", {kStart, kStop, kEnd}, true},
        {"nothing could play", {kRefused, kStop, kEnd}, true},
        {"resumed and played out", {kStart, kPause, kResume, kStop, kEnd}, true},
        {"ended, then started again", {kStart, kStop, kEnd, kStart}, false},
    };
    for (const Case& c : cases) {
        // A plain int is enough here, as the reports are made on this thread.
        int wakes = 0;
        CPlayStateFollower follower([&] { ++wakes; }, nullptr);
        for (Report r : c.reports) {
            switch (r) {
                case kStart:
                    follower.OnPlayStateChanged(kPlayStatePlaying, reinterpret_cast<std::intptr_t>(
                                                                       new PlayingInfo{1, 0, 0}));
                    break;
                case kStop:
                    follower.OnPlayStateChanged(kPlayStateStopped, 0);
                    break;
                case kRefused:
                    follower.OnTrackTitle(new std::u16string(u"x"), false);
                    break;
                case kPause:
                    follower.OnPlayStateChanged(kPlayStatePause, 0);
                    break;
                case kResume:
                    follower.OnPlayStateChanged(kPlayStatePause, 1);
                    break;
                case kEnd:
                    follower.OnListEnded();
                    break;
            }
        }
        // Peek comes before Take, so this first check cannot be changed by the second.
        EXPECT_EQ(follower.Peek().listEnded, c.ended) << c.name;
        EXPECT_EQ(follower.Take().listEnded, c.ended) << c.name << " (taken)";
        // Pause, refusal and list end count like the others: the five reports of "resumed and
        // played out" must give five wakes.
        EXPECT_EQ(wakes, static_cast<int>(c.reports.size())) << c.name << ": every report wakes";
    }
}

TEST(TrackFormatText, RatesAndTransports)
{
    // wordRate is what the format holds, shown is the rate to display, and modes is indexed by the
    // decode mode from 0 to 2.
    struct Case {
        const char* type;
        bool dsd;
        std::uint32_t wordRate;
        std::uint16_t bits;
        std::uint32_t shown;
        const char* modes[3];
    };
    // The bits per word decide the factor for DSD: 2822400 / 32 is 88200 words, times 32 again
    // 2822400. The DFF row has 24-bit words with 16 DSD bits in each, so its 352800 words must be
    // multiplied by 16, not 24. For PCM the decode mode makes no difference.
    const Case cases[] = {
        {"WAVE", false, 44100, 16, 44100, {"PCM", "PCM", "PCM"}},
        {"FLAC", false, 96000, 24, 96000, {"PCM", "PCM", "PCM"}},
        // A DSD source counts words: 32 bits a word natively, 16 over PCM.
        {"DSF", true, 2822400 / 32, 32, 2822400, {"DSD over PCM", "DSD Native", "DSD to PCM"}},
        {"DFF", true, 5644800 / 16, 24, 5644800, {"DSD over PCM", "DSD Native", "DSD to PCM"}},
    };
    for (const Case& c : cases) {
        TrackInfo track;
        // Widens the characters one by one, which is right for the plain ASCII names used here.
        track.typeName = std::u16string(c.type, c.type + std::strlen(c.type));
        track.dsd = c.dsd;
        track.format.nSamplesPerSec = c.wordRate;
        track.format.wBitsPerSample = c.bits;
        EXPECT_EQ(DisplayRate(track), c.shown) << c.type;
        for (int mode = 0; mode < 3; ++mode)
            EXPECT_STREQ(TransportName(track, mode), c.modes[mode]) << c.type << mode;
    }
}

TEST(TrackFormatText, RateAndDepthTexts)
{
    // Up to three decimals, with zeros at the end dropped: 11025 gives 11.025, 88200 gives 88.2
    // and 48000 just 48. Below 1000 Hz the unit stays kHz.
    const std::pair<std::uint32_t, const char*> rates[] = {
        {44100, "44.1 kHz"},   {48000, "48 kHz"},  {88200, "88.2 kHz"},
        {96000, "96 kHz"},     {8000, "8 kHz"},    {11025, "11.025 kHz"},
        {705600, "705.6 kHz"}, {999, "0.999 kHz"}, {1536000, "1536 kHz"}};
    for (const auto& [hz, text] : rates)
        EXPECT_EQ(RateText(hz), text) << hz;

    struct Case {
        bool dsd;
        std::uint32_t wordRate;
        std::uint16_t bits;
        const char* depth;
        const char* name;
    };
    // The DSD number is the bit rate divided by 44100: 5644800 gives 128. 3072000 is 64 times
    // 48000 and names that base, while 1000000 is no whole multiple of either and is shown in
    // plain Hz.
    const Case cases[] = {
        {false, 96000, 24, "24-bit", "X 96 kHz 24-bit"},
        {false, 44100, 16, "16-bit", "X 44.1 kHz 16-bit"},
        {true, 2822400 / 32, 32, "DSD64", "X DSD64"},
        {true, 5644800 / 16, 24, "DSD128", "X DSD128"},
        {true, 45158400 / 32, 32, "DSD1024", "X DSD1024"},
        {true, 3072000 / 32, 32, "DSD64 (48 kHz)", "X DSD64 (48 kHz)"},
        {true, 1000000 / 32, 32, "DSD 1000000 Hz", "X DSD 1000000 Hz"},
    };
    for (const Case& c : cases) {
        TrackInfo track;
        track.typeName = u"X";
        track.dsd = c.dsd;
        track.format.nSamplesPerSec = c.wordRate;
        track.format.wBitsPerSample = c.bits;
        EXPECT_EQ(DepthText(track), c.depth);
        // PCM names have type, rate and depth; for DSD the depth text already tells the rate, so
        // no kHz figure is added.
        EXPECT_EQ(FormatName(track), c.name);
    }
}

TEST(TrackFormatText, HeardFormatForTheFace)
{
    struct Case {
        const char* type;
        bool dsd;
        std::uint32_t wordRate;
        std::uint16_t bits;
        std::uint16_t channels;
        // The decode mode, which changes the text of the DSD rows but not that of the PCM rows.
        std::int32_t mode;
        const char* text;
    };
    // Mode 2 names the PCM rate after conversion, a sixteenth of the DSD rate: 2822400 / 16 is
    // 176400. One and two channels have words, six are counted. An empty type leaves out its
    // separator too, so the text starts with the rate.
    const Case cases[] = {
        {"FLAC", false, 96000, 24, 2, 0, "FLAC \u00b7 96 kHz \u00b7 24 bit \u00b7 stereo"},
        {"WAVE", false, 44100, 16, 1, 1, "WAVE \u00b7 44.1 kHz \u00b7 16 bit \u00b7 mono"},
        {"WAVE", false, 192000, 32, 6, 2, "WAVE \u00b7 192 kHz \u00b7 32 bit \u00b7 6 ch"},
        {"DSF", true, 5644800 / 32, 32, 2, 1, "DSF \u00b7 DSD128 \u00b7 native \u00b7 stereo"},
        {"DSF", true, 2822400 / 32, 32, 2, 0, "DSF \u00b7 DSD64 \u00b7 DoP \u00b7 stereo"},
        {"DFF", true, 2822400 / 32, 32, 2, 2,
         "DFF \u00b7 DSD64 \u2192 176.4 kHz PCM \u00b7 stereo"},
        // A rate the converter does not take names no PCM rate.
        {"DSF", true, 3072000 / 32, 32, 2, 2, "DSF \u00b7 DSD64 (48 kHz) \u2192 PCM \u00b7 stereo"},
        {"", false, 48000, 16, 2, 0, "48 kHz \u00b7 16 bit \u00b7 stereo"},
    };
    for (const Case& c : cases) {
        TrackInfo track;
        track.typeName = std::u16string(c.type, c.type + std::strlen(c.type));
        track.dsd = c.dsd;
        track.format.nSamplesPerSec = c.wordRate;
        track.format.wBitsPerSample = c.bits;
        track.format.nChannels = c.channels;
        EXPECT_EQ(HeardFormatText(track, c.mode), c.text) << c.type << " " << c.mode;
    }
}

}  // namespace
}  // namespace velmar
