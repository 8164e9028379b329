#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct mpg123_handle_struct;

namespace velmar {

// Integer PCM that a Layer III stream decodes into.
struct Mp3PcmFormat {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t BlockAlign() const
    {
        return static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    }
};

// Flags of one conversion.
inline constexpr unsigned kMp3ConvertStart = 1;       // first piece of a new stream
inline constexpr unsigned kMp3ConvertBlockAlign = 2;  // more pieces follow
inline constexpr unsigned kMp3ConvertEnd = 4;         // last piece: give out everything

struct Mp3ConvertResult {
    std::size_t used = 0;      // input bytes taken over by the decoder
    std::size_t produced = 0;  // output bytes written, whole sample frames
};

// The platform's MPEG Layer III frame decoder. Frames are handed over as raw
// bytes; the decoder trims nothing, so its output carries the 529-sample
// decoder delay and every frame (an Xing/Info frame too) gives a full frame
// of samples. It does not resynchronise: after damage it produces nothing more.
class CMp3FrameDecoder {
public:
    CMp3FrameDecoder() = default;
    ~CMp3FrameDecoder();
    CMp3FrameDecoder(const CMp3FrameDecoder&) = delete;
    CMp3FrameDecoder& operator=(const CMp3FrameDecoder&) = delete;

    // The output format for a stream of that layer, rate and channel count:
    // 16-bit PCM at the stream's rate and channels. False for what it cannot decode.
    static bool SuggestFormat(int layer, std::uint32_t rate, std::uint16_t channels,
                              Mp3PcmFormat* format);
    // Output bytes that one piece of that many input bytes may need at the
    // given bit rate (whole sample frames, at least one MPEG frame).
    static std::size_t OutputSizeFor(std::size_t inputBytes, std::uint32_t bitRate,
                                     const Mp3PcmFormat& format);

    bool Open(const Mp3PcmFormat& format);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // Decodes into output. The input is taken over only when no decoded data
    // of earlier pieces is still waiting (used is then 0: call again with the
    // same input). kMp3ConvertStart begins a fresh stream. False on a
    // decoder failure.
    bool Convert(std::span<const std::uint8_t> input, unsigned flags,
                 std::span<std::uint8_t> output, Mp3ConvertResult* result);

private:
    bool Restart();
    // Decodes what the decoder holds into output; false on failure.
    bool Drain(std::span<std::uint8_t> output, std::size_t* produced);

    mpg123_handle_struct* handle_ = nullptr;
    Mp3PcmFormat format_;
    bool ended_ = false;  // lost sync: nothing more comes out of this stream
};

}  // namespace velmar
