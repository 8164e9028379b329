#pragma once

// Our wrapper of libFLAC's stream decoder: it reads a native FLAC stream
// from a byte source of ours and hands every decoded frame to a listener.
// One thread per decoder; the listener is called on the caller's thread
// from inside Open, Decode and SeekTo.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmar {

// Random access to the encoded bytes.
class FlacByteSource {
public:
    virtual ~FlacByteSource() = default;
    // Bytes read at offset; fewer at the end or on an error.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    virtual std::uint64_t Size() const = 0;
};

struct FlacStreamInfo {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint64_t totalSamples = 0;  // 0: not told
};

struct FlacFrame {
    std::uint64_t firstSample = 0;  // as the frame header numbers it
    std::uint32_t samples = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t rate = 0;
    const std::int32_t* const* planes = nullptr;  // one array of `samples` per channel
};

class FlacFrameListener {
public:
    virtual ~FlacFrameListener() = default;
    virtual void OnFrame(const FlacFrame& frame) = 0;
    // A frame that could not be used: lost sync, a bad header or a CRC that
    // did not match (libFLAC still delivers the last kind, as silence).
    virtual void OnDecodeError() {}
};

class FlacDecoder {
public:
    // More comments than this are read but not kept.
    static constexpr std::size_t kMaxComments = 4096;

    FlacDecoder();
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    // Reads the metadata blocks; false when the source is no FLAC stream.
    bool Open(FlacByteSource& source, FlacFrameListener& listener);
    void Close();

    const FlacStreamInfo& StreamInfo() const { return info_; }
    // Vorbis comments as (upper-case name, value), in file order.
    const std::vector<std::pair<std::string, std::string>>& Comments() const { return comments_; }

    enum class Step { Frame, End, Failed };
    // Decodes until one frame reached the listener or the stream ended.
    Step Decode();
    // Positions at an absolute sample; the next frame begins exactly there.
    bool SeekTo(std::uint64_t sample);
    // Back to the first frame, for a decoder that lost its footing.
    bool Rewind();

    struct Callbacks;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    FlacStreamInfo info_;
    std::vector<std::pair<std::string, std::string>> comments_;
};

}  // namespace velmar
