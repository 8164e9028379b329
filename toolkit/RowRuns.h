#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmar {

// A run of neighbouring rows: first .. first + count - 1.
struct RowRun {
    std::int32_t first = 0;
    std::int32_t count = 0;
    bool operator==(const RowRun&) const = default;
};

// The runs of an ascending list of distinct rows, in ascending order. Pure.
inline std::vector<RowRun> RowRunsOf(std::span<const std::int32_t> ascending)
{
    std::vector<RowRun> runs;
    for (std::int32_t row : ascending) {
        if (!runs.empty() && runs.back().first + runs.back().count == row)
            ++runs.back().count;
        else
            runs.push_back({row, 1});
    }
    return runs;
}

}  // namespace velmar
