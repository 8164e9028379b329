/*
 * Pins down the wording of the messages shown for file, device and playback problems. The tables
 * pair numeric codes and results with exact texts, and a loop over the results checks that number,
 * name and text agree with each other. The last test feeds records of what reading a track met to
 * DamageText and compares the single line it makes, including how times, durations and combined
 * findings are written.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/ErrorTexts.h"

namespace velmar {
namespace {

TEST(ErrorTexts, CatalogueForCodes)
{
    // The name holds a character outside ASCII, so the path must pass into the message unchanged.
    const std::u16string path = u"/music/曲.wav";
    struct Case {
        std::int32_t code;
        std::u16string text;
    };
    // Codes 0 and -1200 are silent. Unknown codes are shown as eight hex digits of their 32-bit
    // pattern, so -5 becomes fffffffb.
    const Case cases[] = {
        {0, u""},
        {-1200, u""},
        {-1000, u"Parameter error occurred (may be a BUG)"},
        {-1001, u"Illegal control sequence error occurred (may be a BUG)"},
        {-1100, u"Can't open file (\"/music/曲.wav\")"},
        {-1101, u"Audio file is broken (\"/music/曲.wav\")"},
        {-1102, u"Can't allocate enough memory (\"/music/曲.wav\")"},
        {-1103, u"Error has been occurred when reading audio data (\"/music/曲.wav\")"},
        {-1104, u"Too large file (\"/music/曲.wav\")"},
        {-5, u"Unknown error (error code = fffffffb)"},
        {0x1234, u"Unknown error (error code = 00001234)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorTextForCode(c.code, path), c.text) << c.code;
}

TEST(ErrorTexts, EveryResultHasOneNumberAndOneText)
{
    const std::u16string path = u"/music/a.flac";
    const SourceResult all[] = {
        SourceResult::Ok,         SourceResult::BadArgument, SourceResult::WrongState,
        SourceResult::CannotOpen, SourceResult::BadFormat,   SourceResult::NoMemory,
        SourceResult::ReadFailed, SourceResult::TooLarge,    SourceResult::EndOfData,
    };
    // Inserting into the sets reveals duplicates: insert returns false in second when a number or
    // name was already there.
    std::set<std::int32_t> codes;
    std::set<std::string> names;
    for (SourceResult r : all) {
        // Converting to a number and back must give the same result, otherwise a code handed
        // across that boundary would change its meaning.
        EXPECT_EQ(SourceResultFromCode(CodeOf(r)), r) << r;
        EXPECT_TRUE(codes.insert(CodeOf(r)).second) << r << " shares its number";
        EXPECT_TRUE(names.insert(SourceResultName(r)).second) << r << " shares its name";
        EXPECT_EQ(ErrorText(r, path), ErrorTextForCode(CodeOf(r), path)) << r;
        // Success and the normal end of data are not errors, so they have an empty text; the other
        // results must say something.
        const bool silent = r == SourceResult::Ok || r == SourceResult::EndOfData;
        EXPECT_EQ(ErrorText(r, path).empty(), silent) << r;
        EXPECT_EQ(ErrorText(r, path).find(u"Unknown"), std::u16string::npos) << r;
    }
    // Mostly the direct neighbours of the known numbers, such as -1002 after -1001 and -1099
    // before -1100, so a range check that is off by one is caught.
    for (std::int32_t code : {-1, -999, -1002, -1099, -1105, -1199, -1201, 1})
        EXPECT_FALSE(SourceResultFromCode(code).has_value()) << code;
}

TEST(ErrorTexts, DeviceTexts)
{
    EXPECT_EQ(DeviceUnavailableText(u"File capture"),
              u"Playback device is not available (device = File capture)");
    // The rate is cut to whole hertz, not rounded: 2822400.9 is shown as 2822400.
    EXPECT_EQ(UnsupportedFormatText(u"WASAPI: Speakers", true, 2822400.9),
              u"Playback device does not support source media format (device = WASAPI: Speakers "
              u"/ DSD / 2822400 [Hz])");
    EXPECT_EQ(UnsupportedFormatText(u"hw", false, 44100.0),
              u"Playback device does not support source media format (device = hw / PCM / 44100 "
              u"[Hz])");
    EXPECT_EQ(TooFewChannelsText(u"File capture", 2, 6),
              u"Playback device has fewer channels than the source media (device = File capture / "
              u"2 channels, source 6 channels)");
    EXPECT_EQ(DeviceErrorText(-1000), u"audio device error (code = -1000)");
    EXPECT_EQ(DeviceFailedText(u"File capture",
                               u"cannot write 0001-pcm-44100.wav: No space left on device"),
              u"Playback device failed: cannot write 0001-pcm-44100.wav: No space left on device "
              u"(device = File capture)");
}

TEST(ErrorTexts, WhatReadingMetIsOneLine)
{
    const std::u16string path = u"/music/a.flac";
    // Starts from a track of 240 seconds at 44100 Hz, shown as 4:00, and lets each case set only
    // the fields it is about.
    const auto damage = [](auto fill) {
        TrackDamage d;
        d.rate = 44100;
        d.totalFrames = 44100ull * 240;
        fill(d);
        return d;
    };
    struct Case {
        const char* name;
        TrackDamage damage;
        std::u16string text;
    };
    const Case cases[] = {
        {"nothing", damage([](TrackDamage&) {}), u""},
        {"damage", damage([](TrackDamage& d) {
             // Five frames past 83 seconds still reads 1:23, since positions are cut to the full
             // second. 8379 / 44100 is 0.19.
             d.firstDamaged = 44100ull * 83 + 5;
             d.silencedFrames = 8379;  // 0.19 s
         }),
         u"Audio file is damaged at 1:23, 0.19 s replaced by silence (\"/music/a.flac\")"},
        {"a few samples are never 0.00 s", damage([](TrackDamage& d) {
             d.firstDamaged = 0;
             // Three frames are about 0.00007 s, which would print as 0.00; the shown duration has
             // a floor of 0.01.
             d.silencedFrames = 3;
         }),
         u"Audio file is damaged at 0:00, 0.01 s replaced by silence (\"/music/a.flac\")"},
        {"an early end", damage([](TrackDamage& d) { d.endedAt = 44100ull * 130; }),
         u"Audio file ends early at 2:10 of 4:00 (\"/music/a.flac\")"},
        {"past an hour", damage([](TrackDamage& d) {
             // 7384 s is 2:03:04 and 3723 s is 1:02:03; the hour appears only once it is needed,
             // and minutes are then padded to two digits.
             d.totalFrames = 44100ull * 7384;
             d.endedAt = 44100ull * 3723;
         }),
         u"Audio file ends early at 1:02:03 of 2:03:04 (\"/music/a.flac\")"},
        {"a format change outweighs the early end it causes", damage([](TrackDamage& d) {
             // Both positions are the same 61 s, yet just the format change is reported.
             d.formatChangedAt = 44100ull * 61;
             d.endedAt = 44100ull * 61;
         }),
         u"Audio file changes its format at 1:01 and was played up to there "
         u"(\"/music/a.flac\")"},
        {"more than claimed", damage([](TrackDamage& d) { d.longerThanClaimed = true; }),
         u"Audio file holds more than its header tells; 4:00 of it was played "
         u"(\"/music/a.flac\")"},
        {"damage and an early end", damage([](TrackDamage& d) {
             // Two independent findings are joined by a semicolon, damage first, and each repeats
             // the path.
             d.firstDamaged = 44100ull * 10;
             d.silencedFrames = 44100;
             d.endedAt = 44100ull * 20;
         }),
         u"Audio file is damaged at 0:10, 1.00 s replaced by silence (\"/music/a.flac\"); "
         u"Audio file ends early at 0:20 of 4:00 (\"/music/a.flac\")"},
        {"no rate", damage([](TrackDamage& d) {
             // Without a rate frames cannot be turned into times, so the text stays empty although
             // an early end is recorded.
             d.rate = 0;
             d.endedAt = 5;
         }),
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DamageText(c.damage, path), c.text);
    }
}

}  // namespace
}  // namespace velmar
