#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// How the bytes of a cue sheet are read, chosen by its first bytes.
enum class CueEncoding {
    Utf8Bom,  // EF BB BF
    Utf16Le,  // FF FE
    Utf16Be,  // FE FF
    Utf8,     // no mark, but every byte sequence is valid UTF-8
    Cp932,    // no mark and not UTF-8: Japanese multibyte text
};

CueEncoding DetectCueEncoding(std::span<const std::uint8_t> bytes);

// The whole sheet as UTF-16 without its byte order mark. Bytes that cannot
// be decoded become U+FFFD; an odd last byte of UTF-16 text is dropped.
std::u16string DecodeCueSheet(std::span<const std::uint8_t> bytes);

// A line holds at most this many code units; a longer one is read as several
// lines, the way a fixed 1024-unit line buffer takes it.
inline constexpr std::size_t kCueLineUnits = 1023;

// Walks the lines of decoded sheet text. Each line is cut at its first
// carriage return, line feed or NUL.
class CCueLineReader {
public:
    explicit CCueLineReader(std::u16string_view text) : text_(text) {}
    // False at the end of the text.
    bool Next(std::u16string_view* line);

private:
    std::u16string_view text_;
    std::size_t pos_ = 0;
};

// At most this many tokens are taken from a line; the rest is ignored.
inline constexpr std::size_t kCueMaxTokens = 9;

// Splits a line into tokens separated by blanks (space or tab). A token that
// begins with " or ' runs to the next same quote (or the end of the line),
// without its quotes; any other token runs to the next blank.
std::vector<std::u16string> CueLineTokens(std::u16string_view line);

// "mm:ss:ff" as CD frames: the numbers at the fixed positions 0, 3 and 6,
// each read like a leading decimal number (0 where there is none). The sum
// is held within 0 .. 2^32 - 1.
std::uint32_t CueTimeToFrames(std::u16string_view text);

}  // namespace velmar
