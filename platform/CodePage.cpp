/*
 * Converts 8-bit text to UTF-16 with iconv, and uses uchardet to guess the encoding when the
 * caller has none. DetectedTextToUtf16 asks DetectCharset, weighs the answer against the page
 * derived from the locale variables, and hands the bytes to one of the two converters. These call
 * each other: CodePageToUtf16 turns a page number into a "CP" name, and CharsetToUtf16 sends UTF-8
 * back as page 65001, which goes to Utf8ToUtf16 instead of iconv. Nothing is kept between calls,
 * as each conversion opens its own iconv descriptor.
 */
#include "platform/CodePage.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/TextConvert.h"

namespace velmar {
namespace {

struct LanguagePage {
    const char* language;
    std::uint32_t codePage;
};

// Languages must be lower case, because they are compared with a lowered name. The size must match
// the list: a spare entry would hold a null pointer, which the comparison would read.
constexpr std::array<LanguagePage, 25> kLanguagePages{{
    {"ja", 932},  {"ko", 949},  {"ru", 1251}, {"uk", 1251}, {"be", 1251},
    {"bg", 1251}, {"sr", 1251}, {"el", 1253}, {"tr", 1254}, {"he", 1255},
    {"ar", 1256}, {"lt", 1257}, {"lv", 1257}, {"et", 1257}, {"vi", 1258},
    {"th", 874},  {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250},
    {"ro", 1250}, {"hr", 1250}, {"sl", 1250}, {"iw", 1255}, {"zh", 936},
}};

std::string ToLowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Detector names that have a wider Windows code page of the same family.
std::string IconvName(std::string_view charset)
{
    const std::string name = ToLowerAscii(charset);
    if (name == "shift_jis" || name == "shift-jis" || name == "sjis")
        return "CP932";
    if (name == "euc-kr")
        return "CP949";
    if (name == "big5")
        return "CP950";
    if (name == "gb2312")
        return "CP936";
    // CP1252 has printable characters such as curly quotes in 0x80 to 0x9F, where ISO-8859-1 has
    // only control codes.
    if (name == "iso-8859-1" || name == "ascii" || name == "us-ascii")
        return "CP1252";
    return std::string(charset);
}

class CIconv {
public:
    // "UTF-16LE" names the byte order, so iconv writes no byte-order mark into the text.
    explicit CIconv(const std::string& from) : cd_(::iconv_open("UTF-16LE", from.c_str())) {}
    ~CIconv()
    {
        if (Valid())
            ::iconv_close(cd_);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    // iconv_open reports failure as -1 and not as null. Convert may run only when this is true.
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::u16string Convert(std::span<const std::uint8_t> bytes)
    {
        std::u16string out;
        std::array<char16_t, 512> chunk{};
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        std::size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char* to = reinterpret_cast<char*>(chunk.data());
            std::size_t toLeft = sizeof chunk;
            const std::size_t r = ::iconv(cd_, &in, &inLeft, &to, &toLeft);
            // Only the filled part of the chunk counts: with 1000 of its 1024 bytes left, 12 units
            // are appended.
            out.append(chunk.data(), (sizeof chunk - toLeft) / sizeof(char16_t));
            if (r != static_cast<std::size_t>(-1))
                continue;
            // The chunk is full, but iconv has already moved in and inLeft past what it converted,
            // so the next round goes on from there with an empty chunk.
            if (errno == E2BIG)
                continue;
            // An invalid or cut sequence: mark it and go on after its first byte.
            out.push_back(u'\uFFFD');
            // Skipping a byte here guarantees progress, so the loop ends even on input that is
            // wrong throughout.
            ++in;
            --inLeft;
            ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        // Flush any shift state.
        char* to = reinterpret_cast<char*>(chunk.data());
        std::size_t toLeft = sizeof chunk;
        ::iconv(cd_, nullptr, nullptr, &to, &toLeft);
        // A decoder may hold back a character until it knows what follows, so the flush can yield
        // text too.
        out.append(chunk.data(), (sizeof chunk - toLeft) / sizeof(char16_t));
        return out;
    }

private:
    iconv_t cd_;
};

bool IsDoubleBytePage(std::uint32_t codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The single-byte pages of Latin scripts, the detector's usual guess for short texts.
bool IsWesternSingleBytePage(std::string_view charset)
{
    // The size must match here as well: a spare empty entry would equal the empty name of a failed
    // detection.
    static constexpr std::array<std::string_view, 13> kLatin = {
        "windows-1250", "windows-1252", "windows-1254", "windows-1257", "iso-8859-1",
        "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-9",   "iso-8859-10",
        "iso-8859-13",  "iso-8859-15",  "iso-8859-16"};
    const std::string name = ToLowerAscii(charset);
    return std::find(kLatin.begin(), kLatin.end(), name) != kLatin.end();
}

}  // namespace

// "zh_TW.UTF-8" is cut to "zh_tw" and gives 950, while plain "zh" gives 936. A name such as "C" is
// in no list and gives 1252.
std::uint32_t AnsiCodePageForLocale(std::string_view locale)
{
    // "ll_CC.charset@modifier": the language and the territory decide.
    const std::size_t cut = locale.find_first_of(".@");
    const std::string name = ToLowerAscii(locale.substr(0, cut));
    const std::string language = name.substr(0, name.find_first_of("_-"));
    const std::string territory = name.find_first_of("_-") == std::string::npos
                                      ? ""
                                      : name.substr(name.find_first_of("_-") + 1);
    if (language == "zh")
        return (territory == "tw" || territory == "hk" || territory == "mo") ? 950 : 936;
    for (const LanguagePage& entry : kLanguagePages) {
        if (language == entry.language)
            return entry.codePage;
    }
    return 1252;
}

std::uint32_t AnsiCodePage()
{
    // The first variable that is set and not empty decides alone: LC_ALL=C gives 1252 even if LANG
    // names a Japanese locale.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return AnsiCodePageForLocale(value);
    }
    return 1252;
}

std::optional<std::u16string> CodePageToUtf16(std::span<const std::uint8_t> bytes,
                                              std::uint32_t codePage)
{
    if (codePage == kCodePageUtf8)
        return Utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return CharsetToUtf16(bytes, "CP" + std::to_string(codePage));
}

std::optional<std::u16string> CharsetToUtf16(std::span<const std::uint8_t> bytes,
                                             std::string_view charset)
{
    const std::string name = IconvName(charset);
    const std::string lower = ToLowerAscii(name);
    if (lower == "utf-8" || lower == "utf8")
        return CodePageToUtf16(bytes, kCodePageUtf8);
    CIconv converter(name);
    if (!converter.Valid())
        return std::nullopt;
    return converter.Convert(bytes);
}

std::string DetectCharset(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return {};
    uchardet_t detector = uchardet_new();
    if (detector == nullptr)
        return {};
    std::string result;
    if (uchardet_handle_data(detector, reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
        0) {
        // The end of the data has to be announced before the charset is asked for, since the
        // detector may settle its guess only then.
        uchardet_data_end(detector);
        const char* name = uchardet_get_charset(detector);
        // The name belongs to the detector, so it is copied before the detector is deleted.
        if (name != nullptr)
            result = name;
    }
    uchardet_delete(detector);
    return result;
}

std::optional<std::u16string> DetectedTextToUtf16(std::span<const std::uint8_t> bytes)
{
    std::string charset = DetectCharset(bytes);
    // Short double-byte texts (a Japanese title of a few characters) often
    // look like a Western single-byte page to the detector. Where the user's
    // ANSI page is a double-byte one and the bytes are well-formed in it,
    // that page is the better answer.
    const std::uint32_t ansi = AnsiCodePage();
    if (IsDoubleBytePage(ansi) && IsWesternSingleBytePage(charset)) {
        auto text = CodePageToUtf16(bytes, ansi);
        // The bytes 93 FA 96 7B are valid in windows-1252, yet in page 932 they are two kanji. A
        // single U+FFFD rejects the ANSI page and leaves the detector's answer in force.
        if (text && text->find(u'\uFFFD') == std::u16string::npos)
            return text;
    }
    if (charset.empty()) {
        // No confident answer (short texts): well-formed UTF-8 stays UTF-8,
        // anything else is read in the ANSI code page.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (IsValidUtf8(text))
            return Utf8ToUtf16(text);
        return CodePageToUtf16(bytes, AnsiCodePage());
    }
    return CharsetToUtf16(bytes, charset);
}

}  // namespace velmar
