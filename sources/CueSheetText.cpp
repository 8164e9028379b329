/*
 * Turns the raw bytes of a sheet or list into UTF-16 and cuts that text into lines, tokens and
 * frame counts. Detection comes first and its result picks the decoder; DecodeCueSheet with one
 * argument chains the two. CCueLineReader then hands out lines as views into the decoded text, so
 * the text must outlive both the reader and its lines, while CueLineTokens returns copies. The
 * reader's position is the sole state kept between calls.
 */
#include "sources/CueSheetText.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/CodePage.h"
#include "platform/TextConvert.h"
#include "sources/TagText.h"

namespace velmar {
namespace {

constexpr std::uint32_t kCodePageJapanese = 932;

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark)
{
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

std::u16string Utf16Units(std::span<const std::uint8_t> bytes, bool bigEndian)
{
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Testing i + 1 keeps the second read in range: 5 bytes give 2 units.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned first = bytes[i];
        const unsigned second = bytes[i + 1];
        out.push_back(
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return out;
}

constexpr bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

}  // namespace

bool IsWholeCp932DoubleByteText(std::span<const std::uint8_t> bytes)
{
    bool any = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned lead = bytes[i];
        if (lead < 0x80)
            continue;
        // Bytes 80, A0-DF and EB-FF fail here, so text with single-byte half-width katakana
        // (A1-DF) does not count as whole.
        if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA)))
            return false;
        if (i + 1 >= bytes.size())
            return false;
        // The trail is consumed together with its lead. In 83 5C the 5C is thus not looked at
        // again as ASCII, nor is a trail above 7F taken for a new lead.
        const unsigned trail = bytes[++i];
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC)
            return false;
        any = true;
    }
    // Pure ASCII ends here with false, as it says nothing in favour of CP932.
    return any;
}

CueTextEncoding DetectCueTextEncoding(std::span<const std::uint8_t> bytes)
{
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return {CueEncoding::Utf8Bom, {}};
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return {CueEncoding::Utf16Le, {}};
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return {CueEncoding::Utf16Be, {}};
    // UTF-8 validity is tested before the detector is asked, so plain ASCII ends as Utf8 and the
    // detector sees only bytes that are not valid UTF-8.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (IsValidUtf8(text))
        return {CueEncoding::Utf8, {}};
    std::string charset = DetectCharset(bytes);
    // The upper-case copy serves the comparisons only; the result carries the name as the detector
    // spelled it.
    std::string upper = charset;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The detector takes short Japanese text for a Latin code page; such
    // bytes that are also whole CP932 text stay Japanese.
    const bool latin = upper.rfind("WINDOWS-125", 0) == 0 || upper.rfind("ISO-8859", 0) == 0;
    // A Latin answer alone is not enough for CP932. In "caf", E9, space, the E9 could be a lead,
    // but 20 is no valid trail, so the text stays Detected.
    if (upper.empty() || upper == "SHIFT_JIS" || upper == "CP932" || upper == "WINDOWS-31J" ||
        (latin && IsWholeCp932DoubleByteText(bytes)))
        return {CueEncoding::Cp932, {}};
    return {CueEncoding::Detected, std::move(charset)};
}

CueEncoding DetectCueEncoding(std::span<const std::uint8_t> bytes)
{
    return DetectCueTextEncoding(bytes).encoding;
}

std::u16string DecodeCueSheet(std::span<const std::uint8_t> bytes)
{
    return DecodeCueSheet(bytes, DetectCueTextEncoding(bytes));
}

std::u16string DecodeCueSheet(std::span<const std::uint8_t> bytes, const CueTextEncoding& found)
{
    const auto asText = [](std::span<const std::uint8_t> b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    // The mark is cut off by length without being looked at again, so found must come from these
    // same bytes; a shorter span would make subspan's offset invalid.
    switch (found.encoding) {
        case CueEncoding::Utf8Bom:
            return Utf8ToUtf16(asText(bytes.subspan(3)));
        case CueEncoding::Utf16Le:
            return Utf16Units(bytes.subspan(2), false);
        case CueEncoding::Utf16Be:
            return Utf16Units(bytes.subspan(2), true);
        case CueEncoding::Utf8:
            return Utf8ToUtf16(asText(bytes));
        case CueEncoding::Detected:
            // A charset that cannot be converted falls through to the CP932 attempt below, and
            // when that gives nothing too the result is an empty string.
            if (std::optional<std::u16string> text = CharsetToUtf16(bytes, found.charset))
                return std::move(*text);
            break;
        case CueEncoding::Cp932:
            break;
    }
    return CodePageToUtf16(bytes, kCodePageJapanese).value_or(std::u16string{});
}

bool CCueLineReader::Next(std::u16string_view* line)
{
    if (pos_ >= text_.size())
        return false;
    // One read takes up to the line feed (included) or the buffer's size.
    const std::u16string_view rest = text_.substr(pos_);
    const std::u16string_view window = rest.substr(0, kCueLineUnits);
    const std::size_t feed = window.find(u'\n');
    const std::size_t taken = feed == std::u16string_view::npos ? window.size() : feed + 1;
    // The position moves past the whole read, feed included, before the line is cut. Whatever
    // follows a lone carriage return or NUL within this read is therefore skipped, not returned as
    // a line of its own. A line of exactly 1023 units leaves its feed for the next call, which
    // returns an empty line.
    pos_ += taken;
    const std::u16string_view read = window.substr(0, taken);
    // The length is given explicitly because the set contains a NUL, which would otherwise end the
    // literal.
    const std::size_t cut = read.find_first_of(std::u16string_view(u"\r\n\0", 3));
    *line = read.substr(0, cut);
    return true;
}

std::vector<std::u16string> CueLineTokens(std::u16string_view line)
{
    std::vector<std::u16string> tokens;
    std::size_t i = 0;
    while (tokens.size() < kCueMaxTokens) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        const char16_t first = line[i];
        std::size_t end;
        if (first == u'"' || first == u'\'') {
            ++i;
            end = line.find(first, i);
        } else {
            end = i;
            while (end < line.size() && !IsBlank(line[end]))
                ++end;
        }
        // An unclosed quote leaves end at npos; it becomes the line's end so that the token takes
        // the rest.
        if (end == std::u16string_view::npos || end > line.size())
            end = line.size();
        // Empty quotes give an empty token, which keeps the later tokens in place. FILE "a b.wav"
        // WAVE yields FILE, a b.wav and WAVE.
        tokens.emplace_back(line.substr(i, end - i));
        // Past the closing quote or blank.
        i = end < line.size() ? end + 1 : end;
    }
    return tokens;
}

std::optional<std::uint32_t> CueTimeToFrames(std::u16string_view text)
{
    std::uint64_t fields[3] = {0, 0, 0};
    std::size_t field = 0;
    bool digits = false;
    for (const char16_t c : text) {
        if (c == u':') {
            // A colon needs digits before it, and a third colon is refused before fields could be
            // indexed past its end.
            if (!digits || ++field > 2)
                return std::nullopt;
            digits = false;
        } else if (c >= u'0' && c <= u'9') {
            // The limit is checked after each digit, so the 64-bit field cannot wrap however long
            // the run is.
            fields[field] = fields[field] * 10 + static_cast<std::uint64_t>(c - u'0');
            // Past this every field overflows the frame count anyway.
            if (fields[field] > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    if (field != 2 || !digits)
        return std::nullopt;
    // 01:02:03 is 4500 + 150 + 3 = 4653 frames. Seconds and frames are not held below 60 and 75:
    // 0:90:0 gives 6750.
    const std::uint64_t frames = fields[0] * 4500 + fields[1] * 75 + fields[2];
    if (frames > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(frames);
}

}  // namespace velmar
