/*
 * Turns raw tag bytes into UTF-16 text and reads numbers from such text. DecodeTagText picks the
 * conversion by the encoding byte: UTF-16 is assembled unit by unit up to a zero unit, while UTF-8
 * and code page text is cut at the first zero byte and passed to the platform converters.
 * LeadingNumber works independently of it and reports no errors.
 */
#include "sources/TagText.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

std::span<const std::uint8_t> UpToZeroByte(std::span<const std::uint8_t> raw)
{
    const auto end = std::find(raw.begin(), raw.end(), std::uint8_t{0});
    return raw.first(static_cast<std::size_t>(end - raw.begin()));
}

// UTF-16 units up to a 16-bit zero; an odd last byte is no unit.
std::u16string Utf16Units(std::span<const std::uint8_t> raw, bool bigEndian)
{
    std::u16string out;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bigEndian ? (raw[i] << 8) | raw[i + 1]
                                                          : raw[i] | (raw[i + 1] << 8));
        if (unit == 0)
            break;
        out.push_back(unit);
    }
    return out;
}

}  // namespace

std::u16string DecodeTagText(std::span<const std::uint8_t> raw, std::uint8_t encoding)
{
    switch (encoding) {
        case kTagTextUtf16:
            if (raw.size() < 2)
                return {};
            if (raw[0] == 0xFF && raw[1] == 0xFE)
                return Utf16Units(raw.subspan(2), false);
            // Anything else is taken as a big-endian mark.
            return Utf16Units(raw.subspan(2), true);
        case kTagTextUtf16Be:
            return Utf16Units(raw, true);
        case kTagTextUtf8: {
            const auto text = UpToZeroByte(raw);
            return Utf8ToUtf16(
                std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        }
        // Other encoding values are read in the ANSI code page; a failed conversion gives an empty
        // text.
        default: {
            const auto text = UpToZeroByte(raw);
            if (text.empty())
                return {};
            return CodePageToUtf16(text, AnsiCodePage()).value_or(std::u16string());
        }
    }
}

// Skips blanks, takes one sign and reads digits up to the first other character: "3/12" gives 3,
// and a text without digits gives 0.
std::int32_t LeadingNumber(std::u16string_view text)
{
    std::size_t i = 0;
    const auto isBlank = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
    };
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    // The limit is 2147483648, one more than the largest result, so that -2147483648 can be
    // reached. Clamping at every digit keeps value * 10 within 64 bits; "99999999999" ends as
    // 2147483647.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - u'0'));
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

}  // namespace velmar
