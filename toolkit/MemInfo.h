#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

// The "MemAvailable:" figure of a /proc/meminfo text, in bytes; nothing when
// the line is missing, malformed or too large to count.
std::optional<std::uint64_t> ParseMemAvailableBytes(std::string_view meminfo);

// Reads the file at path (a meminfo file) and parses it as above.
std::optional<std::uint64_t> ReadMemAvailableBytes(const std::string& path);

}  // namespace velmar
