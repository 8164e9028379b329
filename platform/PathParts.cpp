/*
 * Cuts paths at the last slash or dot and compares text without case. The results are views into
 * the caller's string and are valid only as long as it is; nothing is allocated.
 */
#include "platform/PathParts.h"

namespace velmar {
namespace {

constexpr char16_t Fold(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    // Latin-1 capitals lie 32 below their small letters, as 0xC0 and 0xE0 do. 0xD7 is the
    // multiplication sign and must not fold to the division sign at 0xF7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    return c;
}

}  // namespace

std::u16string_view PathFileName(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string_view PathExtension(std::u16string_view path)
{
    // The dot is searched in the name alone, so "/a.b/c" has no extension, while ".rc" gives "rc".
    const std::u16string_view name = PathFileName(path);
    const std::size_t dot = name.find_last_of(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view{} : name.substr(dot + 1);
}

std::u16string_view PathFolder(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(0, slash + 1);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

}  // namespace velmar
