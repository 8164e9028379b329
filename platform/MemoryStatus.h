#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

// The one reader of /proc/meminfo: the page store's set-up and the Expand to
// RAM limits both ask it. Pure parsing apart from the two Read functions.

// Physical memory as the kernel reports it, in bytes.
struct MemoryStatus {
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
};

// The figure of the "<key>: <number> [kB]" line of a meminfo text, in bytes.
// Blanks are spaces or tabs; nothing when the line is missing, malformed, has
// another unit or is too large to count.
std::optional<std::uint64_t> ParseMemInfoBytes(std::string_view text, std::string_view key);
// The "MemAvailable:" figure, as above.
std::optional<std::uint64_t> ParseMemAvailableBytes(std::string_view text);
// MemTotal and MemAvailable; nullopt when either is missing.
std::optional<MemoryStatus> ParseMemInfo(std::string_view text);

// The readers look at the first 64 KiB of the file only: /proc/meminfo is a
// few kilobytes, and anything far larger is not one.
inline constexpr std::size_t kMaxMemInfoBytes = 64 * 1024;
// The machine's status (/proc/meminfo), or another file's for tests.
std::optional<MemoryStatus> ReadMemoryStatus(const std::string& path = "/proc/meminfo");
std::optional<std::uint64_t> ReadMemAvailableBytes(const std::string& path);

}  // namespace velmar
