/*
 * Builds the pieces of the status line from UTF-8 text and seconds. EscapeControls and
 * FitToColumns both step through the text with Decode, which tells them how many bytes to take at
 * once, and both treat a byte it rejects as a unit of its own. Escape first and cut afterwards: an
 * escape is longer than the character it replaces, so escaping a text already cut could make it
 * too wide again.
 */
#include "cli/StatusText.h"

#include <cstdio>

namespace velmar::cli {
namespace {

// One UTF-8 character at text[i]: its code point and length; length 0 for a
// byte that does not start a valid character.
std::size_t Decode(std::string_view text, std::size_t i, char32_t* cp)
{
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    char32_t v = 0;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    // The first byte gives the length and the top bits. C0, C1 and F5 upwards cannot start a valid
    // character. Example: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        v = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        v = b & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (c & 0x3F);
    }
    // Refuses values written with more bytes than they need (E0 80 80 would be 0), values past the
    // end of Unicode, and surrogates.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
        (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return n;
}

// Terminal cells of one character: 0 for combining and zero-width marks, 2 for the wide ranges,
// else 1.
int Cells(char32_t c)
{
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFE0F)
        return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

}  // namespace

std::string EscapeControls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    char buf[16];
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = Decode(utf8, i, &cp);
        // Just one byte is consumed, so a valid character right after a bad byte is still
        // recognised. A text cut after E2 82 gives \xe2\x82.
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(utf8[i]));
            out += buf;
            ++i;
            continue;
        }
        if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            out += buf;
        } else if (cp >= 0x80 && cp <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(utf8.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string FitToColumns(std::string_view utf8, int columns)
{
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t n = Decode(utf8, i, &cp);
        const int cells = n == 0 ? 1 : Cells(cp);
        if (n == 0)
            n = 1;
        // A wide character that would pass the limit by half is left out: two of them in 3 columns
        // give one, 2 cells used. A combining mark costs 0, so it still joins a character that
        // filled the last cell.
        if (used + cells > columns)
            break;
        out.append(utf8.substr(i, n));
        used += cells;
        i += n;
    }
    return out;
}

std::string ClockText(std::int64_t s)
{
    char buf[32];
    if (s < 0)
        s = 0;
    // 3725 seconds give 1:02:05, 125 seconds give 2:05.
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return buf;
}

}  // namespace velmar::cli
