/*
 * Turns pieces of an MP3 stream into 16-bit PCM through mpg123's feed mode. Open fixes the one
 * output format and starts a feed; Convert first empties what the decoder still holds, and only
 * when that yields nothing feeds the new piece and drains again. The handle carries undecoded
 * input from call to call, so pieces need not match frame borders. Losing sync sets ended_, which
 * stops output until a restart.
 */
#include "lib/mpg123/CMp3FrameDecoder.h"

#include <mpg123.h>

#include <algorithm>

namespace velmar {
namespace {

// The decoder keeps what does not fit for the next call, so a bounded buffer loses nothing.
constexpr std::size_t kMaxOutputBytes = 64u << 10;
// Samples per channel in an MPEG-1 Layer III frame; the lower-rate MPEG-2 frames hold 576.
constexpr std::size_t kSamplesPerLongestFrame = 1152;

}  // namespace

CMp3FrameDecoder::~CMp3FrameDecoder()
{
    Close();
}

bool CMp3FrameDecoder::SuggestFormat(int layer, std::uint32_t rate, std::uint16_t channels,
                                     Mp3PcmFormat* format)
{
    if (format == nullptr || layer != 3 || rate < 8000 || rate > 48000 ||
        (channels != 1 && channels != 2))
        return false;
    format->rate = rate;
    format->channels = channels;
    format->bitsPerSample = 16;
    return true;
}

// Estimates the PCM for the input's playing time, capped and cut to whole blocks, plus one frame
// for data held over. With 4-byte blocks, 417 bytes at 128000 bit/s and 44100 Hz give 4597, cut to
// 4596, plus 4608: 9204.
std::size_t CMp3FrameDecoder::OutputSizeFor(std::size_t inputBytes, std::uint32_t bitRate,
                                            const Mp3PcmFormat& format)
{
    const std::size_t align = std::max<std::size_t>(format.BlockAlign(), 1);
    const std::size_t oneFrame = kSamplesPerLongestFrame * align;
    // Below 8 the division by bitRate / 8 would be a division by zero.
    if (bitRate < 8)
        return oneFrame;
    const std::uint64_t pcmPerSecond = static_cast<std::uint64_t>(format.rate) * align;
    std::uint64_t bytes = static_cast<std::uint64_t>(inputBytes) * pcmPerSecond / (bitRate / 8);
    bytes = std::min<std::uint64_t>(bytes, kMaxOutputBytes);
    bytes = (bytes / align) * align + oneFrame;
    return static_cast<std::size_t>(bytes);
}

bool CMp3FrameDecoder::Open(const Mp3PcmFormat& format)
{
    Close();
    if (format.bitsPerSample != 16 || (format.channels != 1 && format.channels != 2))
        return false;
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (handle_ == nullptr)
        return false;
    format_ = format;
    // Plain frame decoding: no gapless trimming, the Xing/Info frame is a
    // frame like any other, no resynchronisation, no resampling.
    const long flags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_RESYNC |
                       MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN |
                       (format.channels == 1 ? MPG123_MONO_MIX : MPG123_FORCE_STEREO);
    const int channels = format.channels == 1 ? MPG123_MONO : MPG123_STEREO;
    // Clearing all formats before allowing a single one keeps mpg123 from choosing another rate,
    // channel count or encoding.
    if (mpg123_param(handle_, MPG123_FLAGS, flags, 0) != MPG123_OK ||
        mpg123_param(handle_, MPG123_RESYNC_LIMIT, 0, 0) != MPG123_OK ||
        mpg123_format_none(handle_) != MPG123_OK ||
        mpg123_format(handle_, static_cast<long>(format.rate), channels, MPG123_ENC_SIGNED_16) !=
            MPG123_OK ||
        !Restart()) {
        Close();
        return false;
    }
    return true;
}

void CMp3FrameDecoder::Close()
{
    if (handle_ != nullptr) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
    ended_ = false;
}

// Reopening the feed discards buffered input and pending output but keeps the parameters set on
// the handle. The handle must exist.
bool CMp3FrameDecoder::Restart()
{
    mpg123_close(handle_);
    ended_ = false;
    return mpg123_open_feed(handle_) == MPG123_OK;
}

bool CMp3FrameDecoder::Drain(std::span<std::uint8_t> output, std::size_t* produced)
{
    *produced = 0;
    const std::size_t align = format_.BlockAlign();
    const std::size_t room = output.size() / align * align;
    while (!ended_ && *produced < room) {
        std::size_t done = 0;
        const int r =
            mpg123_decode(handle_, nullptr, 0, output.data() + *produced, room - *produced, &done);
        *produced += done;
        if (r == MPG123_NEED_MORE || r == MPG123_DONE)
            break;
        // This only announces the format, so decoding goes on.
        if (r == MPG123_NEW_FORMAT)
            continue;
        if (r == MPG123_ERR) {
            const int error = mpg123_errcode(handle_);
            // Lost sync counts as the end of the stream, not as a failure: what was decoded so far
            // is still returned.
            if (error == MPG123_OUT_OF_SYNC || error == MPG123_RESYNC_FAIL) {
                ended_ = true;
                break;
            }
            return false;
        }
        if (r != MPG123_OK)
            return false;
        // A step that succeeds without output would otherwise repeat forever.
        if (done == 0)
            break;
    }
    *produced -= *produced % align;
    return true;
}

bool CMp3FrameDecoder::Convert(std::span<const std::uint8_t> input, unsigned flags,
                               std::span<std::uint8_t> output, Mp3ConvertResult* result)
{
    if (result == nullptr || handle_ == nullptr)
        return false;
    *result = {};
    if ((flags & kMp3ConvertStart) != 0 && !Restart())
        return false;
    if (output.size() < format_.BlockAlign())
        return false;
    // What earlier pieces left in the decoder goes out first.
    if (!Drain(output, &result->produced))
        return false;
    // The input was not taken: used stays 0, and the caller must offer the same piece again. After
    // lost sync, calls succeed with nothing used or produced until kMp3ConvertStart is given.
    if (result->produced > 0 || ended_)
        return true;
    if (!input.empty()) {
        if (mpg123_feed(handle_, input.data(), input.size()) != MPG123_OK)
            return false;
        // mpg123 copies the whole piece into its own buffer, so used is all or nothing, even when
        // the output has no room for all its samples.
        result->used = input.size();
    }
    return Drain(output, &result->produced);
}

}  // namespace velmar
