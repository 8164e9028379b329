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

// File names are bytes and need not be UTF-8. A name's bytes as UTF-16: each
// byte that is not part of a valid UTF-8 sequence becomes the lone surrogate
// U+DC00 + byte (U+DC80 .. U+DCFF), so the name maps back byte for byte.
std::u16string PathToUtf16(std::string_view bytes);
// The bytes for the file system: lone U+DC80 .. U+DCFF back to their byte,
// everything else as UTF-8. Every system call on a path takes this form.
std::string Utf16ToPath(std::u16string_view path);
// A name for people to read: each lone surrogate shown as U+FFFD.
std::u16string DisplayText(std::u16string_view text);

}  // namespace velmar
