#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmar {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// The 8-bit code page that stands for the system's ANSI code page, derived
// from the language of a locale name such as "ja_JP.UTF-8" or "de_DE".
std::uint32_t AnsiCodePageForLocale(std::string_view locale);
// The same for this process: LC_ALL, then LC_CTYPE, then LANG.
std::uint32_t AnsiCodePage();

// Converts 8-bit text of a code page to UTF-16. Bytes that the code page
// cannot map become U+FFFD. An unknown code page gives nullopt.
std::optional<std::u16string> CodePageToUtf16(std::span<const std::uint8_t> bytes,
                                              std::uint32_t codePage);
// The same for a character set given by name (as the detector names them).
std::optional<std::u16string> CharsetToUtf16(std::span<const std::uint8_t> bytes,
                                             std::string_view charset);

// Guesses the character set of 8-bit text. Empty when the detector has no answer.
std::string DetectCharset(std::span<const std::uint8_t> bytes);
// Detects the character set and converts; nullopt when neither succeeds.
std::optional<std::u16string> DetectedTextToUtf16(std::span<const std::uint8_t> bytes);

}  // namespace velmar
