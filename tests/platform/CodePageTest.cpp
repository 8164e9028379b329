/*
 * Checks the choice of a legacy code page from the locale and the conversion of byte strings to
 * UTF-16. The first tests pin down the page for a locale name and the order in which the
 * environment variables are asked. The later ones convert bytes with a given page, then with a
 * detected one, where the locale decides how a short ambiguous text is read. Tests that change the
 * environment put the old values back at their end, since the variables belong to the whole
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/CodePage.h"

namespace velmar {
namespace {

// The span does not own the bytes, so the text must outlive it. A temporary passed in the same
// expression as the call is still alive there.
std::span<const std::uint8_t> AsBytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(CodePage, AnsiPageFollowsTheLocaleLanguage)
{
    struct Case {
        const char* locale;
        std::uint32_t page;
    };
    // The language picks the page and the encoding suffix does not: ja_JP.eucJP still gives 932.
    // Chinese also needs the region, with CN and SG on 936 but TW and HK on 950. Names without a
    // listed language, such as C or an empty one, give 1252, and letter case is ignored.
    const Case cases[] = {
        {"ja_JP.UTF-8", 932},  {"ja_JP.eucJP", 932},
        {"zh_CN.UTF-8", 936},  {"zh_SG", 936},
        {"zh_TW.UTF-8", 950},  {"zh_HK.Big5-HKSCS", 950},
        {"ko_KR.UTF-8", 949},  {"ru_RU.UTF-8", 1251},
        {"uk_UA", 1251},       {"be_BY", 1251},
        {"bg_BG", 1251},       {"sr_RS", 1251},
        {"el_GR.UTF-8", 1253}, {"tr_TR", 1254},
        {"he_IL", 1255},       {"ar_EG", 1256},
        {"lt_LT", 1257},       {"lv_LV", 1257},
        {"et_EE", 1257},       {"vi_VN", 1258},
        {"th_TH", 874},        {"pl_PL", 1250},
        {"cs_CZ", 1250},       {"sk_SK", 1250},
        {"hu_HU", 1250},       {"ro_RO", 1250},
        {"hr_HR", 1250},       {"sl_SI", 1250},
        {"de_DE.UTF-8", 1252}, {"en_US", 1252},
        {"fr_FR@euro", 1252},  {"C", 1252},
        {"POSIX", 1252},       {"", 1252},
        {"JA_jp.utf8", 932},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiCodePageForLocale(c.locale), c.page) << c.locale;
}

TEST(CodePage, AnsiPageOfTheProcessTakesLcAllFirst)
{
    const char* saved[3] = {};
    const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string keep[3];
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(names[i])) {
            keep[i] = v;
            // Points into the copy, so null keeps meaning "was unset" and differs from a variable
            // that was set to an empty string.
            saved[i] = keep[i].c_str();
        }
    }
    ::unsetenv("LC_ALL");
    ::setenv("LC_CTYPE", "ru_RU.UTF-8", 1);
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    // LC_CTYPE outranks LANG here: Russian gives 1251 although LANG asks for Japanese.
    EXPECT_EQ(AnsiCodePage(), 1251u);
    ::setenv("LC_ALL", "el_GR.UTF-8", 1);
    EXPECT_EQ(AnsiCodePage(), 1253u);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    EXPECT_EQ(AnsiCodePage(), 932u);
    ::unsetenv("LANG");
    // With all three variables gone, the Western page is the default.
    EXPECT_EQ(AnsiCodePage(), 1252u);
    for (int i = 0; i < 3; ++i) {
        if (saved[i] != nullptr)
            ::setenv(names[i], saved[i], 1);
        else
            ::unsetenv(names[i]);
    }
}

TEST(CodePage, ConvertsEightBitPages)
{
    struct Case {
        std::string bytes;
        std::uint32_t page;
        std::u16string text;
    };
    const Case cases[] = {
        {"\x93\xfa\x96\x7b\x8c\xea", 932, u"日本語"},
        {"\x43\x61\x66\xe9\x20\x96\x20\x80", 1252, u"Café – €"},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", 1251, u"Привет"},
        {"abc", 1252, u"abc"},
        {"", 932, u""},
        {"\xe6\x9b\xb2", kCodePageUtf8, u"曲"},
        // A lead byte without its trail byte, and one the page does not define.
        {"a\x93", 932, u"a\uFFFD"},
        {"x\xa0y", 932, u"x\uFFFDy"},
    };
    for (const Case& c : cases) {
        const auto got = CodePageToUtf16(AsBytes(c.bytes), c.page);
        // Must stop the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(got.has_value()) << c.page;
        EXPECT_EQ(*got, c.text) << c.page << " " << c.bytes;
    }
    EXPECT_FALSE(CodePageToUtf16(AsBytes("abc"), 4711).has_value()) << "no such code page";
}

TEST(CodePage, DetectsAndConvertsTagTexts)
{
    // Long enough for the detector to be sure.
    const std::string shiftJis =
        "\x93\x8c\x8b\x9e\x82\xcc\x96\xe9\x96\xbe\x82\xaf\x82\xc9\x95\xb7\x82\xb1\x82\xa6\x82\xe9"
        "\x90\xc3\x82\xa9\x82\xc8\x89\xcc\x90\xba\x82\xc6\x89\x93\x82\xa2\x8f\xe0\x82\xcc\x89\xb9";
    auto text = DetectedTextToUtf16(AsBytes(shiftJis));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, u"東京の夜明けに聞こえる静かな歌声と遠い鐘の音");

    // The same kind of text in UTF-8, twelve bytes for four characters, is recognised without
    // being told the page.
    text = DetectedTextToUtf16(AsBytes("\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, u"東京の夜");

    text = DetectedTextToUtf16(AsBytes("Plain Artist Name"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, u"Plain Artist Name");

    // No bytes give an empty charset name, not a guess.
    EXPECT_EQ(DetectCharset({}), "");
}

TEST(CodePage, ShortDoubleByteTextsFollowTheAnsiPage)
{
    // Three characters: too short for the detector, which guesses a Western page.
    const std::string shortShiftJis = "\x93\xfa\x96\x7b\x8c\xea";
    const std::string cyrillic = "\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0";
    std::string keep;
    const char* old = std::getenv("LC_ALL");
    if (old != nullptr)
        keep = old;
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(DetectedTextToUtf16(AsBytes(shortShiftJis)).value_or(u"?"), u"日本語");
    // The ANSI page is still 932 at this point, so a correct result shows that the locale did not
    // override the detector.
    EXPECT_EQ(DetectedTextToUtf16(AsBytes(cyrillic)).value_or(u"?"), u"Привет мир")
        << "a detected non-Latin page stays";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_NE(DetectedTextToUtf16(AsBytes(shortShiftJis)).value_or(u"?"), u"日本語")
        << "a Western user gets the detector's answer";
    // Byte 0xFC is "ü" in the Western page, so this short text comes out right under a German
    // locale.
    EXPECT_EQ(DetectedTextToUtf16(AsBytes("D\xfcsseldorf")).value_or(u"?"), u"Düsseldorf");
    if (old != nullptr)
        ::setenv("LC_ALL", keep.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace velmar
