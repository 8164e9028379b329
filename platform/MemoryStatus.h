#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

// Physical memory as the kernel reports it, in bytes.
struct MemoryStatus {
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
};

// Reads MemTotal and MemAvailable from a meminfo text; nullopt when either is missing.
std::optional<MemoryStatus> ParseMemInfo(std::string_view text);
// The machine's status (/proc/meminfo), or another file's for tests.
std::optional<MemoryStatus> ReadMemoryStatus(const std::string& path = "/proc/meminfo");

}  // namespace velmar
