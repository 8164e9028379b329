#pragma once

#include <string>
#include <string_view>

namespace velmar {

// UTF-16 is the engine's wide text; the file system speaks UTF-8.
// Invalid sequences become U+FFFD, so a damaged name never loses the rest.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace velmar
