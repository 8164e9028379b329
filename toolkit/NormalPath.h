#pragma once

#include <string_view>

namespace velmar {

// Pure. True when path is absolute and already in the form
// std::filesystem::path::lexically_normal gives it (no empty, "." or ".."
// element, no trailing separator), so callers may skip that costly step; a
// false answer only means "normalise it". Lists of 100,000 rows are read and
// written with one such path per row.
template <typename Char>
constexpr bool IsNormalAbsolutePath(std::basic_string_view<Char> path)
{
    if (path.size() < 2 || path.front() != Char('/') || path.back() == Char('/'))
        return false;
    std::size_t start = 1;  // the first character of the element
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != Char('/'))
            continue;
        const std::size_t length = i - start;
        if (length == 0)
            return false;
        if (path[start] == Char('.') &&
            (length == 1 || (length == 2 && path[start + 1] == Char('.'))))
            return false;
        start = i + 1;
    }
    return true;
}

}  // namespace velmar
