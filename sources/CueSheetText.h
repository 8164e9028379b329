#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// How the bytes of a cue sheet (or of an m3u list) are read: by the byte
// order mark; without one, as UTF-8 when every sequence is valid UTF-8, else
// in the code page the detector names, CP932 when it names Shift-JIS or is
// unsure (no answer, or a Latin code page for bytes that are also whole
// CP932 double-byte text).
enum class CueEncoding {
    Utf8Bom,   // EF BB BF
    Utf16Le,   // FF FE
    Utf16Be,   // FE FF
    Utf8,      // no mark, but every byte sequence is valid UTF-8
    Cp932,     // Japanese multibyte text
    Detected,  // another code page, named by the detector
};

struct CueTextEncoding {
    CueEncoding encoding = CueEncoding::Utf8;
    std::string charset;  // the detector's name, for Detected
};

CueTextEncoding DetectCueTextEncoding(std::span<const std::uint8_t> bytes);
CueEncoding DetectCueEncoding(std::span<const std::uint8_t> bytes);

// True when every byte above 0x7F is the lead of a JIS X 0208 double-byte
// character of CP932 (lead 81-9F or E0-EA) with a valid trail byte, and
// there is at least one. Pure.
bool IsWholeCp932DoubleByteText(std::span<const std::uint8_t> bytes);

// The whole sheet as UTF-16 without its byte order mark. Bytes that cannot
// be decoded become U+FFFD; an odd last byte of UTF-16 text is dropped.
std::u16string DecodeCueSheet(std::span<const std::uint8_t> bytes);
// The same, in an encoding the caller has already detected.
std::u16string DecodeCueSheet(std::span<const std::uint8_t> bytes, const CueTextEncoding& found);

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

// "m:s:f" as CD frames (75 a second): three runs of decimal digits of any
// width joined by colons, nothing else. nullopt for any other text and for a
// time beyond 2^32 - 1 frames.
std::optional<std::uint32_t> CueTimeToFrames(std::u16string_view text);

}  // namespace velmar
