/*
 * Orders UTF-16 names by walking both strings in step, comparing digit runs as numbers and other
 * characters after case folding. The first difference decides, and a name that is a prefix of the
 * other sorts first. Everything is constexpr and allocates nothing.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace velmar {

constexpr char16_t FoldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    // The accented Latin-1 capitals also lie 32 below their small forms; 0xD7 is the
    // multiplication sign and must not fold to the division sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    return c;
}

constexpr bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Logical file-name order: runs of digits compare by value ("9" before
// "10"), letters without regard to case. Negative, 0 or positive.
constexpr int NaturalCompare(std::u16string_view a, std::u16string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Skip leading zeros, then the longer run is the larger number.
            std::size_t zi = i;
            std::size_t zj = j;
            while (zi < a.size() && a[zi] == u'0')
                ++zi;
            while (zj < b.size() && b[zj] == u'0')
                ++zj;
            std::size_t ei = zi;
            std::size_t ej = zj;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Digits are counted, never converted, so a run of any length cannot overflow: "007"
            // has one significant digit against two in "12" and comes first. A run of zeros counts
            // as length 0.
            if (ei - zi != ej - zj)
                return ei - zi < ej - zj ? -1 : 1;
            for (std::size_t k = 0; k < ei - zi; ++k) {
                if (a[zi + k] != b[zj + k])
                    return a[zi + k] < b[zj + k] ? -1 : 1;
            }
            // Equal values: fewer leading zeros first.
            if (zi - i != zj - j)
                return zi - i < zj - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const char16_t ca = FoldCase(a[i]);
        const char16_t cb = FoldCase(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

constexpr bool NaturalLess(std::u16string_view a, std::u16string_view b)
{
    return NaturalCompare(a, b) < 0;
}

}  // namespace velmar
