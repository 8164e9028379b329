/*
 * Checks the formatter for printf-like patterns on UTF-16 text and the conversions between UTF-8
 * and UTF-16. There are two kinds of conversion: the one for text repairs bad input with U+FFFD
 * and so loses it, while the one for paths keeps every byte, so that a file can be opened again
 * under its exact name. DisplayText turns the path form into something that can be shown.
 */
#include <gtest/gtest.h>

#include "platform/TextConvert.h"
#include "platform/TextFormat.h"

namespace velmar {
namespace {

TEST(TextFormat, SystemTextForms)
{
    struct Case {
        std::u16string expected;
        std::u16string got;
    };
    // A width is a minimum: 100 stays whole under %02d, and in -05 the sign takes one of the three
    // places. A pattern with more fields than arguments leaves the extra field empty. INT64_MIN is
    // listed because its positive value does not fit into 64 bits.
    const Case cases[] = {
        {u"3:07", FormatText(u"%d:%02d", {3, 7})},
        {u"1:00:05", FormatText(u"%d:%02d:%02d", {1, 0, 5})},
        {u"Track 04", FormatText(u"Track %02d", {4})},
        {u"Track 100", FormatText(u"Track %02d", {100})},
        {u"-05", FormatText(u"%03d", {-5})},
        {u"4294967295", FormatText(u"%u", {0xFFFFFFFFu})},
        {u"0x00ff", FormatText(u"0x%04x", {255})},
        {u"Cannot open 曲.wav (PCM)", FormatText(u"Cannot open %s (%s)", {u"曲.wav", u"PCM"})},
        {u"[ab  ]", FormatText(u"[%-4s]", {u"ab"})},
        {u"100%", FormatText(u"%d%%", {100})},
        // A wrong table entry must not read past its arguments.
        {u"1 and ", FormatText(u"%d and %s", {1})},
        {u"-9223372036854775808", FormatText(u"%d", {INT64_MIN})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(TextConvert, RoundTripsAndRepairs)
{
    EXPECT_EQ(Utf8ToUtf16("abc"), u"abc");
    EXPECT_EQ(Utf8ToUtf16("\xE6\x9B\xB2"), u"曲");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x8E\xB5"), u"\U0001F3B5")
        << "outside the BMP: a surrogate pair";
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F3B5 曲"), "\xF0\x9F\x8E\xB5 \xE6\x9B\xB2");
    // The literal is split because "b" is a hex digit and would otherwise become part of the
    // escape.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    // The two bytes of the cut sequence give one U+FFFD together, unlike DisplayText below, which
    // shows one for each byte.
    EXPECT_EQ(Utf8ToUtf16("a\xE6\x9B"), u"a\uFFFD") << "cut sequence at the end";
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD") << "overlong";
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD") << "lone surrogate";
    EXPECT_TRUE(IsValidUtf8("plain \xE6\x9B\xB2"));
    EXPECT_FALSE(IsValidUtf8("\x82\xA0"));      // CP932 bytes
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // encoded surrogate
}

// File names are bytes: every name maps to UTF-16 and back unchanged, the
// bytes that are not UTF-8 as lone U+DC80..U+DCFF, shown as U+FFFD.
TEST(TextConvert, PathsRoundTripByteForByte)
{
    struct Case {
        std::string bytes;
        std::u16string utf16;
        std::u16string shown;
    };
    // A byte that is not UTF-8 becomes 0xDC00 plus its value: 0xE9 turns into U+DCE9. The encoded
    // form of U+DCE9 must itself be split into three such units, or it would come back as the
    // single byte 0xE9.
    const Case cases[] = {
        {"plain/a.wav", u"plain/a.wav", u"plain/a.wav"},
        {"caf\xE9.wav", u"caf\xDCE9.wav", u"caf\uFFFD.wav"},
        {"\xE6\x9B\xB2\xF0\x9F\x8E\xB5", u"曲\U0001F3B5", u"曲\U0001F3B5"},
        {"cut\xE6\x9B", u"cut\xDCE6\xDC9B", u"cut\uFFFD\uFFFD"},
        {"\xC0\xAF", u"\xDCC0\xDCAF", u"\uFFFD\uFFFD"},                  // overlong
        {"\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9", u"\uFFFD\uFFFD\uFFFD"},  // encoded U+DCE9
        {"\x82\xA0/\xFF", u"\xDC82\xDCA0/\xDCFF", u"\uFFFD\uFFFD/\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(PathToUtf16(c.bytes), c.utf16);
        EXPECT_EQ(Utf16ToPath(c.utf16), c.bytes);
        EXPECT_EQ(DisplayText(c.utf16), c.shown);
    }
    // Every two-byte name comes back as it was.
    for (int a = 1; a < 256; ++a) {
        // Both loops start at 1, because a file name cannot contain a zero byte.
        for (int b = 1; b < 256; ++b) {
            const std::string name{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(Utf16ToPath(PathToUtf16(name)), name) << a << " " << b;
        }
    }
}

}  // namespace
}  // namespace velmar
