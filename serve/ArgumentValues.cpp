/*
 * Turns argument text into integers, switches, ranges and seconds. Each parser returns false on
 * text it refuses and writes its outputs only on success, so a caller's defaults survive a
 * failure.
 */
#include "serve/ArgumentValues.h"

#include <charconv>
#include <limits>

namespace velmar::serve {

bool ParseInteger(std::string_view text, std::int64_t* value)
{
    // The largest 64-bit value has 19 digits; a minus sign counts as one of the 19 characters.
    if (text.empty() || text.size() > 19)
        return false;
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, v);
    // The whole text must be used up, so "12x" is refused, as is a value that overflows.
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    *value = v;
    return true;
}

bool ParseSwitch(std::string_view text, bool* value)
{
    if (text != "0" && text != "1")
        return false;
    *value = text == "1";
    return true;
}

bool ParseRange(std::string_view text, std::int64_t count, std::int64_t* first, std::int64_t* end)
{
    // The end is exclusive. With a count of 10, "3" gives 3 to 4, "3:" gives 3 to 10 and "3:5"
    // gives 3 to 5.
    const std::size_t colon = text.find(':');
    std::int64_t a = 0;
    if (!ParseInteger(text.substr(0, colon), &a) || a < 0)
        return false;
    std::int64_t b = a + 1;
    if (colon != std::string_view::npos) {
        const std::string_view rest = text.substr(colon + 1);
        if (rest.empty())
            b = count;
        else if (!ParseInteger(rest, &b))
            return false;
    }
    // An empty range needs the colon: with a count of 10, "10:" gives 10 to 10, while "10" alone
    // is refused.
    if (a > count || b > count || b < a || (colon == std::string_view::npos && a >= count))
        return false;
    *first = a;
    *end = b;
    return true;
}

bool ParseSeconds(std::string_view text, bool allowSign, double* seconds)
{
    if (text.empty() || text.size() > 32)
        return false;
    double sign = 1;
    if (text[0] == '+' || text[0] == '-') {
        if (!allowSign)
            return false;
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    const std::size_t dot = text.find('.');
    std::int64_t whole = 0;
    const std::string_view wholeText = text.substr(0, dot);
    // Digits are required before the dot but not after it: ".5" is refused and "5." is 5.
    if (wholeText.empty() || !ParseInteger(wholeText, &whole) || whole < 0)
        return false;
    double fraction = 0;
    if (dot != std::string_view::npos) {
        double scale = 0.1;
        for (char c : text.substr(dot + 1)) {
            if (c < '0' || c > '9')
                return false;
            // Each digit weighs a tenth of the one before, so ".25" adds 2 * 0.1 and then 5 *
            // 0.01.
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    *seconds = sign * (static_cast<double>(whole) + fraction);
    return true;
}

}  // namespace velmar::serve
