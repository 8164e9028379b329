/*
 * Turns the text of a meminfo file into byte counts. The readers fetch the head of the file and
 * pass it to the parsers, which all end in one line scanner that works on a view and needs no
 * file. Failure at each stage, from an unopened file to a malformed number, travels up as nullopt.
 */
#include "platform/MemoryStatus.h"

#include <cstdio>
#include <limits>

namespace velmar {
namespace {

constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The size of a /proc file is not known beforehand, so a full-size buffer is read and then cut to
// what arrived. A read error counts as a short or empty text.
std::optional<std::string> ReadHead(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    std::string text(kMaxMemInfoBytes, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    return text;
}

}  // namespace

std::optional<std::uint64_t> ParseMemInfoBytes(std::string_view text, std::string_view key)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // Advanced before the tests so that continue goes on to the next line. After a last line
        // without a newline it is size + 1, which ends the loop.
        lineStart = lineEnd + 1;
        // The size test keeps line[key.size()] in range; the colon test stops a key from matching
        // a longer name that begins with it. The first matching line settles the result, even when
        // it is malformed.
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
            const std::uint64_t digit = static_cast<std::uint64_t>(line[digits] - '0');
            // Tests before multiplying, as the product would wrap silently. With the value at
            // 1844674407370955161, a next digit of 5 still fits and gives the 64-bit maximum,
            // while 6 is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        if (digits == 0)
            return std::nullopt;
        line.remove_prefix(digits);
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r'))
            line.remove_suffix(1);
        std::uint64_t unit = 1;
        if (line == "kB")
            unit = 1024;
        else if (!line.empty())
            return std::nullopt;
        // The unit can overflow a number that fitted by itself. In the normal case "2048 kB" gives
        // 2048 * 1024 = 2097152.
        if (value > std::numeric_limits<std::uint64_t>::max() / unit)
            return std::nullopt;
        return value * unit;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ParseMemAvailableBytes(std::string_view text)
{
    return ParseMemInfoBytes(text, "MemAvailable");
}

std::optional<MemoryStatus> ParseMemInfo(std::string_view text)
{
    const auto total = ParseMemInfoBytes(text, "MemTotal");
    const auto available = ParseMemAvailableBytes(text);
    if (!total || !available)
        return std::nullopt;
    return MemoryStatus{*total, *available};
}

std::optional<MemoryStatus> ReadMemoryStatus(const std::string& path)
{
    const std::optional<std::string> text = ReadHead(path);
    return text ? ParseMemInfo(*text) : std::nullopt;
}

std::optional<std::uint64_t> ReadMemAvailableBytes(const std::string& path)
{
    const std::optional<std::string> text = ReadHead(path);
    return text ? ParseMemAvailableBytes(*text) : std::nullopt;
}

}  // namespace velmar
