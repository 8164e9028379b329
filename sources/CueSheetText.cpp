/*
 * Takes a cue sheet from raw bytes to UTF-16 text, then to lines, tokens and frame counts.
 * DecodeCueSheet chooses its conversion by the detected encoding. The line reader hands out views
 * and advances its own position, while tokens are copies that may outlive the text.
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
    // An odd last byte is dropped, as it cannot form a unit.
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

CueEncoding DetectCueEncoding(std::span<const std::uint8_t> bytes)
{
    // The mark has to be tested before the UTF-8 check: marked text is valid UTF-8 too, and the
    // mark would then stay in the decoded text.
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return CueEncoding::Utf8Bom;
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return CueEncoding::Utf16Le;
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return CueEncoding::Utf16Be;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Plain ASCII counts as UTF-8. Code page 932 is the fallback for everything else and is not
    // itself verified here.
    return IsValidUtf8(text) ? CueEncoding::Utf8 : CueEncoding::Cp932;
}

std::u16string DecodeCueSheet(std::span<const std::uint8_t> bytes)
{
    const auto asText = [](std::span<const std::uint8_t> b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    switch (DetectCueEncoding(bytes)) {
        case CueEncoding::Utf8Bom:
            return Utf8ToUtf16(asText(bytes.subspan(3)));
        case CueEncoding::Utf16Le:
            return Utf16Units(bytes.subspan(2), false);
        case CueEncoding::Utf16Be:
            return Utf16Units(bytes.subspan(2), true);
        case CueEncoding::Utf8:
            return Utf8ToUtf16(asText(bytes));
        case CueEncoding::Cp932:
            break;
    }
    // A failed conversion yields an empty text, which callers cannot tell from an empty sheet.
    return CodePageToUtf16(bytes, kCodePageJapanese).value_or(std::u16string{});
}

bool CCueLineReader::Next(std::u16string_view* line)
{
    if (pos_ >= text_.size())
        return false;
    // One read takes up to the line feed (included) or the buffer's size.
    const std::u16string_view rest = text_.substr(pos_);
    // A line longer than the window comes out in pieces: without a feed the whole window is taken,
    // and the next call continues there.
    const std::u16string_view window = rest.substr(0, kCueLineUnits);
    const std::size_t feed = window.find(u'\n');
    const std::size_t taken = feed == std::u16string_view::npos ? window.size() : feed + 1;
    pos_ += taken;
    const std::u16string_view read = window.substr(0, taken);
    // The explicit length 3 keeps the zero unit in the set. "ab\r\n" yields "ab" but advances by
    // four; whatever follows a return or zero within the same read is skipped.
    const std::size_t cut = read.find_first_of(std::u16string_view(u"\r\n\0", 3));
    *line = read.substr(0, cut);
    return true;
}

// The line TITLE "A B" x gives the three tokens TITLE, A B and x. Tokens past kCueMaxTokens are
// ignored.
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
        // A quote counts only at the start of a token and is closed by the same character; inside
        // a word it is ordinary text. An empty pair gives an empty token.
        if (first == u'"' || first == u'\'') {
            ++i;
            end = line.find(first, i);
        } else {
            end = i;
            while (end < line.size() && !IsBlank(line[end]))
                ++end;
        }
        // An unclosed quote runs to the end of the line.
        if (end == std::u16string_view::npos || end > line.size())
            end = line.size();
        tokens.emplace_back(line.substr(i, end - i));
        // Past the closing quote or blank.
        i = end < line.size() ? end + 1 : end;
    }
    return tokens;
}

std::uint32_t CueTimeToFrames(std::u16string_view text)
{
    const auto numberAt = [text](std::size_t pos) -> std::int64_t {
        return pos < text.size() ? LeadingNumber(text.substr(pos)) : 0;
    };
    // 02:10:37 gives 2 * 4500 + 10 * 75 + 37 = 9787 frames, at 75 per second. The fields are read
    // at fixed positions 0, 3 and 6, so minutes and seconds need two digits each; a field beyond
    // the text counts as 0.
    const std::int64_t frames = numberAt(0) * 4500 + numberAt(3) * 75 + numberAt(6);
    // Negative sums become 0 and oversized ones the largest 32-bit value, instead of wrapping in
    // the cast.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(frames, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace velmar
