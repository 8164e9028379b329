#include "platform/MemoryStatus.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace velmar {
namespace {

// "Key:   1234 kB" → bytes.
std::optional<std::uint64_t> Field(std::string_view text, std::string_view key)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        std::uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (ec != std::errc{})
            return std::nullopt;
        std::string_view unit(ptr, static_cast<std::size_t>(line.data() + line.size() - ptr));
        while (!unit.empty() && unit.front() == ' ')
            unit.remove_prefix(1);
        const std::uint64_t scale = unit.starts_with("kB") ? 1024u : 1u;
        if (value > UINT64_MAX / scale)
            return std::nullopt;
        return value * scale;
    }
    return std::nullopt;
}

}  // namespace

std::optional<MemoryStatus> ParseMemInfo(std::string_view text)
{
    const auto total = Field(text, "MemTotal");
    const auto available = Field(text, "MemAvailable");
    if (!total || !available)
        return std::nullopt;
    return MemoryStatus{*total, *available};
}

std::optional<MemoryStatus> ReadMemoryStatus(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMemInfo(text.str());
}

}  // namespace velmar
