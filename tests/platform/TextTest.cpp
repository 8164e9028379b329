/*
 * Checks the printf-like formatter for UTF-16 text and the conversion between UTF-8 and UTF-16.
 * Broken input is repaired with U+FFFD rather than refused, while IsValidUtf8 tells whether a
 * repair would be needed.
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
    // A width is a minimum, so 100 keeps its three digits under %02d, and the sign counts towards
    // it, giving -05 under %03d. Plain %d prints the full 64-bit range without a length modifier.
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
    // U+1F3B5 less 0x10000 is 0xF3B5, which splits into the pair D83C DFB5.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x8E\xB5"), u"\U0001F3B5")
        << "outside the BMP: a surrogate pair";
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F3B5 曲"), "\xF0\x9F\x8E\xB5 \xE6\x9B\xB2");
    // The literal is split because a hex escape would otherwise take the b as another digit.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    // Two bytes of a three-byte sequence give one replacement character, not two.
    EXPECT_EQ(Utf8ToUtf16("a\xE6\x9B"), u"a\uFFFD") << "cut sequence at the end";
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD") << "overlong";
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD") << "lone surrogate";
    EXPECT_TRUE(IsValidUtf8("plain \xE6\x9B\xB2"));
    EXPECT_FALSE(IsValidUtf8("\x82\xA0"));      // CP932 bytes
    // These bytes would decode to U+D800, which UTF-8 does not allow.
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // encoded surrogate
}

}  // namespace
}  // namespace velmar
