#pragma once

// Our wrapper of libvorbisfile: an Ogg Vorbis file (every chained link, all
// of one rate and channel count) read from a byte source of ours and decoded
// as interleaved 32-bit float at the file's rate. The start offset and the
// end trim the granule positions declare are the library's: sample 0 is the
// first encoded sample and the total is exact. One thread per decoder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/ByteSource.h"

namespace velmar {

class VorbisFileDecoder {
public:
    // The most samples per channel one Decode call delivers.
    static constexpr std::size_t kMaxPacketSamples = 4096;

    VorbisFileDecoder();
    ~VorbisFileDecoder();
    VorbisFileDecoder(const VorbisFileDecoder&) = delete;
    VorbisFileDecoder& operator=(const VorbisFileDecoder&) = delete;

    enum class Opened { Ok, NotFormat, Unsupported, NoMemory };
    Opened Open(ByteSource& source);
    void Close();

    std::uint32_t Channels() const { return channels_; }
    std::uint32_t Rate() const { return rate_; }
    std::uint64_t TotalSamples() const { return total_; }
    // The first link's comments as (upper-case name, value), in file order.
    const std::vector<std::pair<std::string, std::string>>& Comments() const { return comments_; }

    // Decodes up to into.size() / Channels() samples per channel into
    // `into`, interleaved; the samples per channel, 0 at the end. `position`
    // is the number of the first of them. Holes are stepped over (the gap in
    // positions tells the caller).
    std::size_t Decode(std::span<float> into, std::uint64_t& position);
    // The next Decode starts exactly at `sample`.
    bool SeekTo(std::uint64_t sample);

    struct Callbacks;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint32_t channels_ = 0;
    std::uint32_t rate_ = 0;
    std::uint64_t total_ = 0;
    std::vector<std::pair<std::string, std::string>> comments_;
};

}  // namespace velmar
