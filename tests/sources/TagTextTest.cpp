/*
 * Checks how tag bytes become UTF-16 text for each encoding code, and how a leading number is read
 * from such text. Code 0 and the unknown codes depend on the locale, so those tests set LC_ALL
 * through a scoped object before they decode. The tables hold raw bytes beside the text expected,
 * with damaged, odd-length and empty input among them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sources/TagText.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

using test::Bytes;

// Runs a test body with one locale and puts the old one back.
class ScopedLocale {
public:
    // The environment belongs to the whole process, so two of these must not overlap on different
    // threads; nested ones undo themselves in reverse order.
    explicit ScopedLocale(const char* locale)
    {
        if (const char* v = std::getenv("LC_ALL")) {
            had_ = true;
            // Copied into a string because the setenv below may invalidate the pointer that getenv
            // returned.
            old_ = v;
        }
        ::setenv("LC_ALL", locale, 1);
    }
    ~ScopedLocale()
    {
        if (had_)
            ::setenv("LC_ALL", old_.c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    // Tells a variable that was unset from one that was set but empty, since the two are restored
    // differently.
    bool had_ = false;
    std::string old_;
};

Bytes Raw(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

TEST(DecodeTagText, TheFourEncodings)
{
    // Codes 0, 4 and 255 are decoded by the locale's code page; a western one makes 0xE9 an é and
    // 0x80 a euro sign.
    const ScopedLocale western("en_US.UTF-8");
    struct Case {
        const char* what;
        Bytes raw;
        std::uint8_t encoding;
        std::u16string text;
    };
    // With code 1 the first 16-bit unit is always taken as the byte order mark, so AB without a
    // mark comes out as B. A byte left over at the end of 16-bit text is dropped.
    const Case cases[] = {
        {"utf-16 le mark", test::Join({test::Utf16Bytes(u"Título", false, true), {0, 0}}), 1,
         u"Título"},
        {"utf-16 be mark", test::Join({test::Utf16Bytes(u"Título", true, true), {0, 0}}), 1,
         u"Título"},
        {"utf-16 no mark loses its first unit",
         test::Join({test::Utf16Bytes(u"AB", true, false), {0, 0}}), 1, u"B"},
        {"utf-16 stops at a 16-bit zero",
         test::Join(
             {test::Utf16Bytes(u"ab", false, true), {0, 0}, test::Utf16Bytes(u"cd", false, false)}),
         1, u"ab"},
        {"utf-16 odd byte count", test::Join({test::Utf16Bytes(u"ab", false, true), {'c'}}), 1,
         u"ab"},
        {"utf-16 only a mark", {0xFF, 0xFE}, 1, u""},
        {"utf-16 one byte", {0xFF}, 1, u""},
        {"utf-16 surrogate pair",
         test::Join({test::Utf16Bytes(u"\U0001F3B5", false, true), {0, 0}}), 1, u"\U0001F3B5"},
        {"utf-16 be", test::Join({test::Utf16Bytes(u"曲名", true, false), {0, 0}}), 2, u"曲名"},
        {"utf-16 be odd byte count", {0x00, 'A', 0x00, 'B', 0x00}, 2, u"AB"},
        {"utf-8", Raw("\xE6\x9B\xB2 \xC3\xA9\0\0"), 3, u"曲 é"},
        {"utf-8 damaged",
         Raw("a\xFF"
             "b\0\0"),
         3, u"a\uFFFDb"},
        {"utf-8 zero ends it", Raw("ab\0cd\0\0"), 3, u"ab"},
        {"ansi western", Raw("Caf\xE9 \x80\0\0"), 0, u"Café €"},
        {"code above 3 is ansi", Raw("Caf\xE9\0\0"), 4, u"Café"},
        {"code 255 is ansi", Raw("abc\0\0"), 255, u"abc"},
        {"no end zeros", Raw("abc"), 0, u"abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTagText(c.raw, c.encoding), c.text) << c.what;
    for (std::uint8_t encoding : {0, 1, 2, 3, 9})
        EXPECT_EQ(DecodeTagText({}, encoding), u"") << "empty input, code " << int{encoding};
}

TEST(DecodeTagText, AnsiTextFollowsTheLocale)
{
    // Three Shift-JIS characters of two bytes each. Code page 1252 reads the same six bytes as six
    // characters, so the two results cannot be confused.
    const Bytes shiftJis = Raw("\x93\xfa\x96\x7b\x8c\xea\0\0");
    {
        const ScopedLocale japanese("ja_JP.UTF-8");
        EXPECT_EQ(DecodeTagText(shiftJis, 0), u"日本語");
    }
    {
        const ScopedLocale western("de_DE.UTF-8");
        EXPECT_EQ(DecodeTagText(shiftJis, 0), u"“ú–{Œê") << "the same bytes in code page 1252";
    }
}

// Reading stops at the first character that is not part of the number, so 07/10 gives 7, and text
// without a leading number gives 0. Values out of range stop at the 32-bit limits.
TEST(LeadingNumber, ReadsLikeWcstol)
{
    struct Case {
        std::u16string text;
        std::int32_t value;
    };
    const Case cases[] = {{u"07/10", 7},
                          {u"3/12", 3},
                          {u" 12", 12},
                          {u"-4", -4},
                          {u"+9", 9},
                          {u"x1", 0},
                          {u"", 0},
                          {u"99999999999", 2147483647},
                          {u"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value);
}

}  // namespace
}  // namespace velmar
