#pragma once

// Our wrapper of libwavpack: a WavPack file (with its correction file when
// one is given) read from byte sources of ours and decoded to interleaved
// 32-bit words in WAV channel order: integers right-justified in the file's
// bytes per sample, the bits of 32-bit floats normalised to +/-1.0, or DSD
// bytes.
// APEv2 tags are read as text. One thread per decoder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/ByteSource.h"

namespace velmar {

class WavPackFileDecoder {
public:
    // The most samples per channel one Decode call delivers.
    static constexpr std::size_t kMaxPacketSamples = 4096;
    // Tag values longer than this are not kept.
    static constexpr std::size_t kMaxTagBytes = 1 << 20;

    WavPackFileDecoder();
    ~WavPackFileDecoder();
    WavPackFileDecoder(const WavPackFileDecoder&) = delete;
    WavPackFileDecoder& operator=(const WavPackFileDecoder&) = delete;

    enum class Opened { Ok, NotFormat, Unsupported, NoMemory };
    // `correction` may be null; it is read only when it belongs to the file.
    Opened Open(ByteSource& source, ByteSource* correction);
    void Close();

    std::uint32_t Channels() const { return channels_; }
    std::uint32_t Rate() const { return rate_; }
    std::uint32_t BytesPerSample() const { return bytesPerSample_; }
    bool IsFloat() const { return isFloat_; }
    // DSD: each decoded word holds one byte of eight one-bit samples, the
    // earliest in its top bit; Rate() is the byte rate (an eighth of the bit rate).
    bool IsDsd() const { return isDsd_; }
    bool IsLossless() const { return lossless_; }
    bool UsesCorrection() const { return usesCorrection_; }
    std::uint64_t TotalSamples() const { return total_; }
    // APEv2 items as (name, value), in file order; several values of one
    // item are joined by "; ".
    const std::vector<std::pair<std::string, std::string>>& Tags() const { return tags_; }

    // Decodes up to into.size() / Channels() samples per channel; the samples
    // per channel, 0 at the end. `position` is the number of the first.
    std::size_t Decode(std::span<std::int32_t> into, std::uint64_t& position);
    // The next Decode starts at `sample`, or at the start of the file when
    // the library cannot seek there; false when not even that can be had.
    bool SeekTo(std::uint64_t sample);
    // Blocks whose checksum failed (libwavpack plays them as silence).
    std::uint64_t Errors() const;

    struct Callbacks;

private:
    // A fresh library context at the start of the file; false when it cannot open.
    bool OpenContext();
    void TakeTags();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint32_t channels_ = 0;
    std::uint32_t rate_ = 0;
    std::uint32_t bytesPerSample_ = 0;
    bool isFloat_ = false;
    bool isDsd_ = false;
    bool lossless_ = false;
    bool usesCorrection_ = false;
    std::uint64_t total_ = 0;
    std::vector<std::pair<std::string, std::string>> tags_;
};

}  // namespace velmar
