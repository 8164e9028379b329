#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/DecodedBlock.h"
#include "support/TestEnvironment.h"
#include "toolkit/AWEMemory.h"

namespace velmar::test {

// A meminfo file of the test's own, so the store's set-up does not depend on
// what the machine has free right now.
inline std::string WriteMemInfo(const TempDir& dir, const std::string& memAvailableLine)
{
    const std::string path = (dir / "meminfo").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "MemTotal:       25165824 kB\n"
        << "MemFree:          204800 kB\n"
        << memAvailableLine << "Buffers:           10240 kB\n";
    return path;
}

inline std::string WriteAmpleMemInfo(const TempDir& dir)
{
    return WriteMemInfo(dir, "MemAvailable:   16777216 kB\n");
}

inline AWESetUpOptions StoreOptions(const std::string& meminfoPath, std::uint64_t bytes)
{
    AWESetUpOptions options;
    options.meminfoPath = meminfoPath;
    options.requestBytes = bytes;
    return options;
}

// Random bytes from which blocks are cut at shifting offsets, so that a
// block delivered in the wrong place or order does not match.
class PatternSource {
public:
    explicit PatternSource(std::size_t maxBlock, std::uint32_t seed = 12345)
        : bytes_(maxBlock + kShifts)
    {
        std::mt19937_64 random(seed);
        for (std::size_t i = 0; i + 8 <= bytes_.size(); i += 8) {
            const std::uint64_t word = random();
            for (int b = 0; b < 8; ++b)
                bytes_[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }

    std::span<std::uint8_t> Block(std::uint64_t id, std::size_t bytes)
    {
        return std::span<std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(id % kShifts),
                                                       bytes);
    }

    DecodedBlock Make(std::uint64_t id, std::size_t bytes, std::int32_t slot)
    {
        DecodedBlock block;
        block.data = bytes == 0 ? nullptr : Block(id, bytes).data();
        block.bytes = static_cast<std::uint32_t>(bytes);
        block.sampleFormat = kSampleFormatPcm16;
        block.channels = 2;
        block.rate = 44100 + static_cast<std::uint32_t>(id % 7);
        block.slot = slot;
        return block;
    }

    bool Matches(std::uint64_t id, std::span<const std::uint8_t> got)
    {
        return got.empty() ||
               std::memcmp(got.data(), Block(id, got.size()).data(), got.size()) == 0;
    }

private:
    static constexpr std::size_t kShifts = 4093;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace velmar::test
