#pragma once

// Our wrapper of libopusfile: an Ogg Opus file (every chained link) read
// from a byte source of ours and decoded as interleaved 32-bit float at
// 48 kHz, the decoder's own rate. The pre-skip and the end trim are the
// library's: sample 0 is the first encoded sample and the total is exact.
// The header's output gain is applied, as the format asks; gain tags are
// only read. One thread per decoder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/ByteSource.h"

namespace velmar {

class OpusFileDecoder {
public:
    static constexpr std::uint32_t kRate = 48000;
    // The most samples one packet can decode to, per channel (120 ms).
    static constexpr std::size_t kMaxPacketSamples = 5760;

    OpusFileDecoder();
    ~OpusFileDecoder();
    OpusFileDecoder(const OpusFileDecoder&) = delete;
    OpusFileDecoder& operator=(const OpusFileDecoder&) = delete;

    enum class Opened { Ok, NotFormat, Unsupported, NoMemory };
    Opened Open(ByteSource& source);
    void Close();

    // Every link's channel count when they agree; 2 (each link mixed to
    // stereo) when they do not.
    std::uint32_t Channels() const { return channels_; }
    std::uint32_t Rate() const { return kRate; }
    std::uint64_t TotalSamples() const { return total_; }
    // The first link's comments as (upper-case name, value), in file order.
    const std::vector<std::pair<std::string, std::string>>& Comments() const { return comments_; }

    // Decodes the next packet's samples into `into` (room for
    // kMaxPacketSamples x Channels()); the samples per channel, 0 at the end.
    // `position` is the number of the first of them. Holes in the stream are
    // stepped over (the gap in positions tells the caller).
    std::size_t Decode(std::span<float> into, std::uint64_t& position);
    // The next Decode starts at or before `sample`: a second before it, so
    // that the decoder's state has settled by then (the library's own 80 ms
    // leave tones off by thousands of 16-bit steps).
    bool SeekTo(std::uint64_t sample);
    static constexpr std::uint64_t kSeekPreRoll = kRate;

    struct Callbacks;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint32_t channels_ = 0;
    bool mixToStereo_ = false;
    std::uint64_t total_ = 0;
    std::vector<std::pair<std::string, std::string>> comments_;
};

}  // namespace velmar
