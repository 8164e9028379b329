/*
 * Pins down the steps from the raw bytes of a cue sheet to finished track boundaries: choosing an
 * encoding, decoding, cutting lines, splitting tokens, converting times to frames and closing each
 * track. Most tests are tables of input and expected result, and two small helpers turn literals
 * into bytes and collect the reader's lines. The tests share no state, so each step can fail on
 * its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sources/CueSheetText.h"
#include "sources/CueTrackEnds.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The view made from a literal ends at its first zero byte, so inputs that contain zeros are
// written as byte lists instead.
Bytes B(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

TEST(CueEncoding, ChosenByMarkThenByUtf8Validity)
{
    struct Case {
        Bytes bytes;
        CueEncoding expected;
    };
    // Without a mark, valid UTF-8 wins and anything else falls to Cp932. Byte 0x96 cannot start a
    // UTF-8 sequence, and a lone 0xFF is only half a UTF-16 mark and invalid in UTF-8. Empty input
    // counts as UTF-8.
    const std::vector<Case> cases = {
        {{0xEF, 0xBB, 0xBF, 'A'}, CueEncoding::Utf8Bom},
        {{0xFF, 0xFE, 'A', 0}, CueEncoding::Utf16Le},
        {{0xFE, 0xFF, 0, 'A'}, CueEncoding::Utf16Be},
        {B("TITLE \"plain ascii\"\n"), CueEncoding::Utf8},
        {B("TITLE \"\xE5\xA4\x9C\"\n"), CueEncoding::Utf8},       // UTF-8 without a mark
        {B("TITLE \"\x96\xE9\x96\xBE\"\n"), CueEncoding::Cp932},  // Shift-JIS bytes
        {{}, CueEncoding::Utf8},
        {{0xFF}, CueEncoding::Cp932},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DetectCueEncoding(c.bytes));
}

TEST(CueEncoding, EveryEncodingDecodesToTheSameText)
{
    // Holds no byte order mark, so the marked inputs match only if decoding strips it.
    const std::u16string expected = u"TITLE \u591C\u660E\u3051\n";
    const Bytes utf8 = B("TITLE \xE5\xA4\x9C\xE6\x98\x8E\xE3\x81\x91\n");
    Bytes withMark = {0xEF, 0xBB, 0xBF};
    withMark.insert(withMark.end(), utf8.begin(), utf8.end());
    Bytes le = {0xFF, 0xFE};
    Bytes be = {0xFE, 0xFF};
    // U+591C becomes 1C 59 in the little-endian bytes and 59 1C in the big-endian ones.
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

std::vector<std::u16string> Lines(std::u16string_view text)
{
    std::vector<std::u16string> out;
    CCueLineReader reader(text);
    std::u16string_view line;
    // Each view is copied into its own string, so the collected lines do not depend on what the
    // reader does with its text on the next call.
    while (reader.Next(&line))
        out.emplace_back(line);
    return out;
}

TEST(CueLines, CutAtLineEndsAndNul)
{
    using V = std::vector<std::u16string>;
    EXPECT_EQ((V{u"a", u"b", u"", u"c"}), Lines(u"a\r\nb\n\nc"));
    // The explicit length of 10 carries the text past its NUL. The NUL drops the rest of its own
    // line, "cd", but the following line is still read.
    EXPECT_EQ((V{u"ab", u"next"}), Lines(std::u16string(u"ab\0cd\nnext", 10)));
    // A carriage return without a line feed also ends the line, and what follows it is discarded.
    EXPECT_EQ((V{u"a"}), Lines(u"a\rjunk"));
    EXPECT_EQ(V{}, Lines(u""));
}

TEST(CueLines, LongLinesAreReadInPiecesOfTheLineBuffer)
{
    const std::u16string longLine(2500, u'x');
    const auto pieces = Lines(longLine + u"\nTRACK");
    // Two full pieces, a remainder and the next line. The count holds while kCueLineUnits is
    // between 834 and 1250; a buffer outside that range needs another length than 2500 here.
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

TEST(CueTokens, BlanksQuotesAndLimit)
{
    using V = std::vector<std::u16string>;
    struct Case {
        std::u16string line;
        V tokens;
    };
    // A quote opens a quoted token only at the token's start, as ab"cd shows, and only the same
    // kind of quote closes it. The closing quote ends the token even with no blank after it, a
    // missing one lets the token run to the end of the line, and empty quotes still give an empty
    // token. Of eleven words the first nine are kept and the rest dropped.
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
    for (const Case& c : cases)
        EXPECT_EQ(c.tokens, CueLineTokens(c.line)) << std::string(c.line.begin(), c.line.end());
}

TEST(CueTime, FixedPositionsToFrames)
{
    struct Case {
        std::u16string text;
        std::uint32_t frames;
    };
    // A second has 75 frames and a minute 4500, so 06:30:00 is 6 * 4500 + 30 * 75 = 29250. Seconds
    // are read from offset 3 and frames from offset 6, wherever the colons stand. A short frame
    // field counts as written: 00:02:5 is 150 + 5. Too large a minute number gives the largest
    // value instead of wrapping round.
    const std::vector<Case> cases = {
        {u"00:00:00", 0},
        {u"03:00:00", 13500},
        {u"06:30:00", 29250},
        {u"02:58:00", 13350},
        {u"99:59:74", 99 * 4500 + 59 * 75 + 74},
        {u"00:02:5", 155},
        {u"ab:cd:ef", 0},  // letters read as 0
        {u"7", 7 * 4500},  // only the minutes exist
        {u"", 0},
        {u"3:00:00", 3 * 4500 + 0 * 75},  // minutes need two digits: ":0" and "0" follow
        {u"-1:00:00", 0},                 // no negative positions
        {u"99999999999:00:00", std::numeric_limits<std::uint32_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frames, CueTimeToFrames(c.text)) << std::string(c.text.begin(), c.text.end());
}

TEST(CueTrackEnds, TracksEndAtTheNextTrackOfTheSameFile)
{
    std::array<TrackInfo, kCueMaxTracks> tracks{};
    std::array<std::uint32_t, kCueMaxTracks> preGaps{};
    std::array<bool, kCueMaxTracks> defined{};
    // Track n goes into slot n - 1. End and length both start as the length of the whole file,
    // which FinishCueTracks needs as input and then replaces with the track's own values.
    const auto define = [&](int n, std::u16string path, std::uint32_t start,
                            std::uint32_t fileLength) {
        TrackInfo& t = tracks[static_cast<std::size_t>(n - 1)];
        t.path = std::move(path);
        t.startFrame = start;
        t.length = t.endFrame = fileLength;
        defined[static_cast<std::size_t>(n - 1)] = true;
    };
    define(1, u"/a/x.wav", 0, 45000);
    define(2, u"/a/x.wav", 13500, 45000);
    // Slot 1 belongs to track 2. Its pregap at 13350 lies before its start at 13500, and track 1
    // must stop at the pregap.
    preGaps[1] = 13350;
    define(3, u"/a/X.WAV", 29250, 45000);  // same file, other case
    define(4, u"/a/y.wav", 100, 100);      // starts at its file's end
    define(5, u"/a/z.wav", 0, 750);
    define(6, u"/a/z.wav", 0, 750);  // begins where track 5 begins
    // Track 7 is missing; 8 follows.
    define(8, u"/a/z.wav", 10, 750);
    FinishCueTracks(tracks, preGaps, defined, 8);

    const auto expect = [&](int n, std::uint32_t end, std::uint32_t length) {
        const TrackInfo& t = tracks[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(end, t.endFrame) << "track " << n;
        EXPECT_EQ(length, t.length) << "track " << n;
    };
    // Ends are inclusive: track 1 covers frames 0 to 13349, which makes 13350 frames.
    expect(1, 13349, 13350);
    expect(2, 29249, 15750);
    // The next track is in another file, so this one runs to the last frame of its own: 45000 -
    // 29250 = 15750.
    expect(3, 44999, 15750);
    expect(4, 100, 0);
    // Track 6 starts at the same frame 0, so the end stays at 0 and does not wrap below it.
    expect(5, 0, 0);
    expect(6, 749, 750);  // the next record is empty: runs to the file's end
    expect(8, 749, 740);
    // Slot 6 is the missing track 7, which must stay zeroed although a later track is defined.
    EXPECT_EQ(0u, tracks[6].endFrame);
    EXPECT_EQ(0u, tracks[6].length);
}

TEST(CueTrackEnds, CountFollowsTheLastTrackNumber)
{
    // Zero and negative numbers mean no tracks, and numbers above 100 are cut to 100.
    EXPECT_EQ(0, CueTrackCount(0));
    EXPECT_EQ(0, CueTrackCount(-3));
    EXPECT_EQ(4, CueTrackCount(4));
    EXPECT_EQ(100, CueTrackCount(100));
    EXPECT_EQ(100, CueTrackCount(101));
    EXPECT_EQ(100, CueTrackCount(10000));
}

}  // namespace
}  // namespace velmar
