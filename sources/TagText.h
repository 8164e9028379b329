#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmar {

// Encoding codes of tag text (the byte before ID3v2 text; plug-ins use the same).
inline constexpr std::uint8_t kTagTextAnsi = 0;  // 8-bit, the ANSI code page; also any code above 3
inline constexpr std::uint8_t kTagTextUtf16 = 1;    // UTF-16 with a byte order mark
inline constexpr std::uint8_t kTagTextUtf16Be = 2;  // UTF-16 big-endian, no mark
inline constexpr std::uint8_t kTagTextUtf8 = 3;

// Decodes raw tag text up to its terminating zero (a zero byte, or a 16-bit
// zero for UTF-16) or the end of the bytes, whichever comes first. Callers
// end the raw text with two zero bytes; a missing end is no fault here.
std::u16string DecodeTagText(std::span<const std::uint8_t> raw, std::uint8_t encoding);

// The decimal number at the start of a text (blanks skipped, optional sign),
// clamped to 32 bits; 0 when there is none. "07/10" gives 7.
std::int32_t LeadingNumber(std::u16string_view text);

}  // namespace velmar
