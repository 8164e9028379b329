/*
 * Converts between UTF-8 and UTF-16 in two ways. The text pair replaces what it cannot convert
 * with U+FFFD, which loses the original; the path pair carries an undecodable byte as a lone low
 * surrogate and turns it back, so file names that are not UTF-8 survive the round trip. One
 * decoder serves both conversions to UTF-16 and the validity check, and their loops end because it
 * advances on every call.
 */
#include "platform/TextConvert.h"

#include <cstdint>

namespace velmar {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at pos and advances it; kReplacement on a bad sequence.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos, bool& ok)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(pos);
    ok = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this many bytes; anything below it is an overlong form. C0 80
    // decodes to 0, which is under 0x80, and is refused.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        ok = false;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < extra; ++k, ++i) {
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) {
            // The offending byte is not consumed, as it may start the next character: in E2 41 the
            // 41 is read again as "A".
            pos = i;
            ok = false;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ok = false;
        return kReplacement;
    }
    return cp;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    bool ok = true;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeUtf8(utf8, pos, ok);
        if (cp >= 0x10000) {
            // Surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and lower ten
            // bits 0x200 give D83D DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string PathToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    bool ok = true;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t cp = DecodeUtf8(bytes, pos, ok);
        if (!ok) {
            // Only the first byte is taken as not UTF-8; the rest is read again.
            pos = start + 1;
            // ASCII always decodes, so a byte that lands here is 0x80 or above and its unit lies
            // in DC80 to DCFF. The decoder refuses encoded surrogates, so no decoded character can
            // be mistaken for such a unit.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<std::uint8_t>(bytes[start])));
        } else if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

namespace {

constexpr bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

// Text between escaped bytes is converted in whole runs, with from marking the start of the run
// not yet written.
std::string Utf16ToPath(std::u16string_view path)
{
    std::string out;
    out.reserve(path.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        // Real pairs are stepped over first, or their low half could pass for an escaped byte:
        // D83D DC80 is U+1F480, not the byte 80.
        if (IsHigh(c) && i + 1 < path.size() && IsLow(path[i + 1])) {
            ++i;
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += Utf16ToUtf8(path.substr(from, i - from));
            out.push_back(static_cast<char>(c - 0xDC00));
            from = i + 1;
        }
    }
    out += Utf16ToUtf8(path.substr(from));
    return out;
}

// Replaces lone surrogates one for one, so the length stays the same. Escaped path bytes are lost
// here, so the result must not be used to open the file.
std::u16string DisplayText(std::u16string_view text)
{
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsHigh(out[i]) && i + 1 < out.size() && IsLow(out[i + 1]))
            ++i;
        else if (IsHigh(out[i]) || IsLow(out[i]))
            out[i] = u'\uFFFD';
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t pos = 0;
    bool ok = true;
    while (pos < bytes.size()) {
        DecodeUtf8(bytes, pos, ok);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace velmar
