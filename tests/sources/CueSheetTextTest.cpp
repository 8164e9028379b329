/*
 * Checks the steps that turn the bytes of a cue sheet into tracks: choosing the encoding and
 * decoding to UTF-16, cutting the text into lines, splitting a line into tokens, reading a time,
 * and working out where tracks end. Each step is tested on its own with literal input, so a
 * failure points to one step. Most tests walk a table of inputs and expected results, with
 * malformed and overlong input next to the usual forms.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/CueSheetText.h"
#include "sources/CueTestFiles.h"
#include "sources/CueTrackEnds.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A literal passed here ends at its first NUL, which is why the UTF-16 samples are written as byte
// lists instead.
Bytes B(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// A byte order mark decides at once. Without one, text that is valid UTF-8 is taken as such, which
// covers plain ASCII and empty input. The Shift-JIS sample fails that check because 0x96 can only
// continue a UTF-8 sequence, never start one.
TEST(CueEncoding, ChosenByMarkThenByUtf8Validity)
{
    struct Case {
        Bytes bytes;
        CueEncoding expected;
    };
    const std::vector<Case> cases = {
        {{0xEF, 0xBB, 0xBF, 'A'}, CueEncoding::Utf8Bom},
        {{0xFF, 0xFE, 'A', 0}, CueEncoding::Utf16Le},
        {{0xFE, 0xFF, 0, 'A'}, CueEncoding::Utf16Be},
        {B("TITLE \"plain ascii\"\n"), CueEncoding::Utf8},
        {B("TITLE \"\xE5\xA4\x9C\"\n"), CueEncoding::Utf8},       // UTF-8 without a mark
        {B("TITLE \"\x96\xE9\x96\xBE\"\n"), CueEncoding::Cp932},  // Shift-JIS bytes
        {{}, CueEncoding::Utf8},
        {{0xFF}, CueEncoding::Detected},  // no Japanese text: the detector decides
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DetectCueEncoding(c.bytes));
}

TEST(CueEncoding, EveryEncodingDecodesToTheSameText)
{
    const std::u16string expected = u"TITLE \u591C\u660E\u3051\n";
    const Bytes utf8 = B("TITLE \xE5\xA4\x9C\xE6\x98\x8E\xE3\x81\x91\n");
    Bytes withMark = {0xEF, 0xBB, 0xBF};
    withMark.insert(withMark.end(), utf8.begin(), utf8.end());
    Bytes le = {0xFF, 0xFE};
    Bytes be = {0xFE, 0xFF};
    // Every character here fits one UTF-16 unit, so two bytes each are enough: U+591C becomes 1C
    // 59 in little-endian order and 59 1C in big-endian order.
    for (char16_t c : expected) {
        le.push_back(static_cast<std::uint8_t>(c));
        le.push_back(static_cast<std::uint8_t>(c >> 8));
        be.push_back(static_cast<std::uint8_t>(c >> 8));
        be.push_back(static_cast<std::uint8_t>(c));
    }
    const Bytes sjis = B("TITLE \x96\xE9\x96\xBE\x82\xAF\n");
    EXPECT_EQ(expected, DecodeCueSheet(utf8));
    EXPECT_EQ(expected, DecodeCueSheet(withMark));
    EXPECT_EQ(expected, DecodeCueSheet(le));
    EXPECT_EQ(expected, DecodeCueSheet(be));
    EXPECT_EQ(expected, DecodeCueSheet(sjis));
    // An odd trailing byte of UTF-16 text is dropped, not read past.
    le.push_back('X');
    EXPECT_EQ(expected, DecodeCueSheet(le));
}

// Sheets without a mark that are not UTF-8, written by rippers in the code
// pages of their systems: each comes back as the text it was written from.
TEST(CueEncoding, CodePagesOfOtherSystemsAreDetected)
{
    struct Case {
        const char* label;
        std::string utf8;
        const char* charset;
    };
    const std::vector<Case> cases = {
        {"Western European",
         "PERFORMER \"Bj\u00f6rk Gu\u00f0mundsd\u00f3ttir\"\nTITLE \"Premi\u00e8re "
         "\u00e9toile\"\nFILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Caf\u00e9 au "
         "lait\"\n    INDEX 01 00:00:00\n",
         "CP1252"},
        {"Western European, short",
         "TITLE \"Fran\u00e7ois et Ren\u00e9e \u00e0 la "
         "plage\"\nFILE \"a.wav\" WAVE\n",
         "CP1252"},
        {"Cyrillic",
         "PERFORMER \"\u041a\u0438\u043d\u043e\"\nTITLE \"\u0413\u0440\u0443\u043f\u043f\u0430 "
         "\u043a\u0440\u043e\u0432\u0438\"\nFILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    "
         "TITLE \"\u041f\u0435\u0440\u0435\u043c\u0435\u043d\"\n",
         "CP1251"},
        {"Japanese, short", "TITLE \"\u591c\u660e\u3051\"\n", "CP932"},
        {"Japanese, one word", "TITLE \"\u591c\u660e\"\n", "CP932"},
        {"Japanese, a sheet",
         "PERFORMER \"\u65e5\u672c\u306e\u6b4c\"\nTITLE \"\u3042\u3044\u3046\"\nFILE "
         "\"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"\u30c6\u30b9\u30c8\"\n",
         "CP932"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Encode throws when iconv lacks the charset or cannot convert the text, so a system
        // without one of these code pages fails the test instead of skipping the case.
        const std::string encoded = test::Encode(c.utf8, c.charset);
        ASSERT_FALSE(encoded.empty());
        const Bytes bytes(encoded.begin(), encoded.end());
        EXPECT_EQ(Utf8ToUtf16(c.utf8), DecodeCueSheet(bytes));
    }
}

// The text must hold at least one double-byte character, and no byte above ASCII may be left
// outside a pair. This keeps Western text apart from Japanese: E9 could lead a pair in CP932, but
// in "Caf\xE9 au lait" the byte after it is a space.
TEST(CueEncoding, WholeCp932DoubleByteText)
{
    EXPECT_TRUE(IsWholeCp932DoubleByteText(B("TITLE \x96\xE9\x96\xBE")));
    EXPECT_FALSE(IsWholeCp932DoubleByteText(B("plain"))) << "no double-byte character";
    EXPECT_FALSE(IsWholeCp932DoubleByteText(B("Caf\xE9 au lait"))) << "a blank is no trail byte";
    EXPECT_FALSE(IsWholeCp932DoubleByteText(B("Bj\xF6rk")))
        << "F6 leads only user-defined characters";
    EXPECT_FALSE(IsWholeCp932DoubleByteText(B("\x96"))) << "a lead byte at the end";
    EXPECT_FALSE(IsWholeCp932DoubleByteText(B("\xB1\xB2"))) << "half-width katakana";
}

// The lines are copied because callers pass temporary strings, which are gone once the calling
// statement ends; views into them would dangle.
std::vector<std::u16string> Lines(std::u16string_view text)
{
    std::vector<std::u16string> out;
    CCueLineReader reader(text);
    std::u16string_view line;
    while (reader.Next(&line))
        out.emplace_back(line);
    return out;
}

TEST(CueLines, CutAtLineEndsAndNul)
{
    using V = std::vector<std::u16string>;
    // A carriage return or a NUL ends the line's text, and what follows is dropped up to the next
    // line feed: "cd" and "junk" vanish, while "next" is read. An empty line between two line
    // feeds is kept. The length 10 is given because the string would otherwise stop at the NUL.
    EXPECT_EQ((V{u"a", u"b", u"", u"c"}), Lines(u"a\r\nb\n\nc"));
    EXPECT_EQ((V{u"ab", u"next"}), Lines(std::u16string(u"ab\0cd\nnext", 10)));
    EXPECT_EQ((V{u"a"}), Lines(u"a\rjunk"));
    EXPECT_EQ(V{}, Lines(u""));
}

TEST(CueLines, LongLinesAreReadInPiecesOfTheLineBuffer)
{
    // Two full pieces and a rest come out of 2500 units, and with the line after them that makes
    // four. The length is tied to kCueLineUnits: at 1000 the pieces would be 1000, 1000 and 500,
    // while a much smaller buffer would give more pieces and break the count.
    const std::u16string longLine(2500, u'x');
    const auto pieces = Lines(longLine + u"\nTRACK");
    ASSERT_EQ(4u, pieces.size());
    EXPECT_EQ(kCueLineUnits, pieces[0].size());
    EXPECT_EQ(kCueLineUnits, pieces[1].size());
    EXPECT_EQ(2500 - 2 * kCueLineUnits, pieces[2].size());
    EXPECT_EQ(u"TRACK", pieces[3]);
    // A line that fills the buffer exactly leaves its line feed as an empty line.
    const auto exact = Lines(std::u16string(kCueLineUnits, u'y') + u"\nz");
    ASSERT_EQ(3u, exact.size());
    EXPECT_EQ(u"", exact[1]);
    EXPECT_EQ(u"z", exact[2]);
}

// Either kind of quote opens a token only at the token's start and is closed by the same kind, so
// the other kind may stand inside. A closing quote ends the token even with no blank after it, and
// a missing one lets the token run to the end of the line. Tokens past the ninth are dropped, not
// joined to the last.
TEST(CueTokens, BlanksQuotesAndLimit)
{
    using V = std::vector<std::u16string>;
    struct Case {
        std::u16string line;
        V tokens;
    };
    const std::vector<Case> cases = {
        {u"FILE \"my song.wav\" WAVE", {u"FILE", u"my song.wav", u"WAVE"}},
        {u"TITLE 'it is' x", {u"TITLE", u"it is", u"x"}},
        {u"TITLE 'say \"hi\"'", {u"TITLE", u"say \"hi\""}},
        {u"PERFORMER First Second", {u"PERFORMER", u"First", u"Second"}},
        {u"   TRACK   01  AUDIO  ", {u"TRACK", u"01", u"AUDIO"}},
        {u"TITLE \"no end", {u"TITLE", u"no end"}},
        {u"TITLE \"\"", {u"TITLE", u""}},
        {u"TITLE ab\"cd", {u"TITLE", u"ab\"cd"}},
        {u"TITLE \"a\"b", {u"TITLE", u"a", u"b"}},
        // Tabs separate tokens and may indent the keyword.
        {u"\tTRACK\t02\tAUDIO", {u"TRACK", u"02", u"AUDIO"}},
        {u"\t\tINDEX 01 00:00:00", {u"INDEX", u"01", u"00:00:00"}},
        {u"1 2 3 4 5 6 7 8 9 10 11", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}},
        {u"", {}},
        {u" \t ", {}},
    };
    // Narrowing each unit to a char for the failure message loses nothing, since the table's lines
    // are ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(c.tokens, CueLineTokens(c.line)) << std::string(c.line.begin(), c.line.end());
}

// A second has 75 frames and a minute 4500, so 06:30:00 is 6 * 4500 + 30 * 75 = 29250. The fields
// need not have two digits: the 5 in 00:02:5 counts as five frames, giving 155. A wrong number of
// fields, an empty field, a stray character or a result beyond 32 bits gives no value.
TEST(CueTime, MinutesOfAnyWidthAndNothingElse)
{
    struct Case {
        std::u16string text;
        std::optional<std::uint32_t> frames;
    };
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    const std::vector<Case> cases = {
        {u"00:00:00", 0},
        {u"03:00:00", 13500},
        {u"06:30:00", 29250},
        {u"02:58:00", 13350},
        {u"99:59:74", 99 * 4500 + 59 * 75 + 74},
        {u"00:02:5", 155},
        {u"3:00:00", 3 * 4500},
        {u"120:30:00", 120 * 4500 + 30 * 75},  // not cut at two digits
        {u"954437:10:45", 954437u * 4500 + 10 * 75 + 45},
        {u"954437:10:46", std::nullopt},  // one frame past 2^32 - 1
        {u"4294967295:00:00", std::nullopt},
        {u"99999999999999999999:00:00", std::nullopt},
        {u"0:0:" + std::u16string(30, u'9'), std::nullopt},
        {u"ab:cd:ef", std::nullopt},
        {u"7", std::nullopt},
        {u"", std::nullopt},
        {u"-1:00:00", std::nullopt},
        {u"1:00:00:00", std::nullopt},
        {u"1::00", std::nullopt},
        {u"01:00:00x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frames, CueTimeToFrames(c.text)) << std::string(c.text.begin(), c.text.end());
    // 954437 * 4500 + 10 * 75 + 45 is exactly 2^32 - 1, so the largest value is still a valid time
    // and not a mark of failure.
    EXPECT_EQ(CueTimeToFrames(u"954437:10:45"), kMax);
}

// An end frame is the last frame of the track, so track 1 ends at 13500 - 1 when track 2 starts at
// 13500. Where the next track lies in another file or is missing, the file's length sets the end:
// track 3 gets 45000 - 29250 = 15750 frames. An empty track has length 0 and its end equals its
// start instead of lying one before it.
TEST(CueTrackEnds, TracksEndAtTheNextTrackOfTheSameFile)
{
    std::array<TrackInfo, kCueMaxTracks> tracks{};
    std::array<bool, kCueMaxTracks> defined{};
    const auto define = [&](int n, std::u16string path, std::uint32_t start,
                            std::uint32_t fileLength) {
        TrackInfo& t = tracks[static_cast<std::size_t>(n - 1)];
        t.path = std::move(path);
        t.startFrame = start;
        // Before FinishCueTracks runs, both fields hold the length of the whole file; it needs
        // that length for a track no other one cuts off.
        t.length = t.endFrame = fileLength;
        defined[static_cast<std::size_t>(n - 1)] = true;
    };
    define(1, u"/a/x.wav", 0, 45000);
    define(2, u"/a/x.wav", 13500, 45000);  // its pre-gap from 13350 stays with track 1
    define(3, u"/a/X.WAV", 29250, 45000);  // same file, other case
    define(4, u"/a/y.wav", 100, 100);      // starts at its file's end
    define(5, u"/a/z.wav", 0, 750);
    define(6, u"/a/z.wav", 0, 750);  // begins where track 5 begins
    // Track 7 is missing; 8 follows.
    define(8, u"/a/z.wav", 10, 750);
    // The records are changed in place, and 8 is the last track number, not the number of tracks
    // defined.
    FinishCueTracks(tracks, defined, 8);

    const auto expect = [&](int n, std::uint32_t end, std::uint32_t length) {
        const TrackInfo& t = tracks[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(end, t.endFrame) << "track " << n;
        EXPECT_EQ(length, t.length) << "track " << n;
    };
    expect(1, 13499, 13500);
    expect(2, 29249, 15750);
    expect(3, 44999, 15750);
    expect(4, 100, 0);
    expect(5, 0, 0);
    expect(6, 749, 750);  // the next record is empty: runs to the file's end
    expect(8, 749, 740);
    // Index 6 is the missing track 7, whose record must stay zero as it was initialised.
    EXPECT_EQ(0u, tracks[6].endFrame);
    EXPECT_EQ(0u, tracks[6].length);
}

// The result is held within 0 to 100, so a negative or huge last number cannot lead past the track
// records.
TEST(CueTrackEnds, CountFollowsTheLastTrackNumber)
{
    EXPECT_EQ(0, CueTrackCount(0));
    EXPECT_EQ(0, CueTrackCount(-3));
    EXPECT_EQ(4, CueTrackCount(4));
    EXPECT_EQ(100, CueTrackCount(100));
    EXPECT_EQ(100, CueTrackCount(101));
    EXPECT_EQ(100, CueTrackCount(10000));
}

}  // namespace
}  // namespace velmar
