#pragma once

#include <string>
#include <string_view>

namespace velmar {

// Name and extension of the last component of a '/'-separated path.
std::u16string_view PathFileName(std::u16string_view path);
// The extension without its dot; empty when the name has none.
std::u16string_view PathExtension(std::u16string_view path);
// Folder part including the final '/', empty when there is none.
std::u16string_view PathFolder(std::u16string_view path);
// Equal without regard to letter case (ASCII and Latin-1 letters).
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace velmar
