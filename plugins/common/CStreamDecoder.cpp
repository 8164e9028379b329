/*
 * Lays the stamped chunks of a derived decoder end to end, so that a reader sees one continuous
 * run of samples. After a successful Open, Read serves queued silence first, then the rest of the
 * held chunk, and asks Next for more only when both are used up. A request that does not start at
 * next_ drops both and goes through Seek.
 */
#include "plugins/common/CStreamDecoder.h"

#include <algorithm>
#include <cstring>

#include "core/DsdBytes.h"

namespace velmar {

void CStreamDecoder::Reset()
{
    next_ = 0;
    silence_ = 0;
    pending_ = Chunk{};
    pendingAt_ = 0;
}

std::int32_t CStreamDecoder::Open(const VelmarDecoderSource& source,
                                  const VelmarDecoderSource* companion, VelmarDecoderStream& stream)
{
    Close();
    stream = VelmarDecoderStream{};
    const std::int32_t opened = OpenStream(source, companion, stream);
    if (opened != kDecoderOpenOk) {
        // Called directly, because open_ is still false here and Close would pass over it.
        CloseStream();
        tags_.clear();
        return opened;
    }
    align_ = stream.channels * stream.containerBytes;
    dsd_ = stream.containerBytes == kDecoderDsdBytes;
    total_ = stream.totalSamples;
    open_ = true;
    return kDecoderOpenOk;
}

void CStreamDecoder::Close()
{
    if (open_)
        CloseStream();
    open_ = false;
    tags_.clear();
    align_ = 0;
    dsd_ = false;
    total_ = 0;
    damaged_ = 0;
    Reset();
}

std::int64_t CStreamDecoder::Read(std::uint64_t first, std::uint64_t count, std::uint8_t* into,
                                  std::size_t bytes)
{
    if (!open_ || first >= total_)
        return 0;
    // Whole samples only: at align_ 6, a buffer of 100 bytes takes at most 16.
    count = std::min({count, total_ - first, std::uint64_t{bytes} / align_});
    if (first != next_) {
        Reset();
        if (!Seek(first))
            return kDecoderReadFailed;
        next_ = first;
    }
    // DSD's silence is its idle pattern; a zero byte would be a full-scale step.
    const int silence = dsd_ ? kDsdIdleByte : 0;
    std::uint64_t done = 0;
    while (done < count) {
        if (silence_ > 0) {
            const std::uint64_t n = std::min(silence_, count - done);
            std::memset(into + done * align_, silence, n * align_);
            silence_ -= n;
            done += n;
            next_ += n;
            continue;
        }
        if (pendingAt_ < pending_.samples) {
            const std::uint64_t n = std::min(pending_.samples - pendingAt_, count - done);
            std::memcpy(into + done * align_, pending_.bytes + pendingAt_ * align_, n * align_);
            pendingAt_ += n;
            done += n;
            next_ += n;
            continue;
        }
        Chunk chunk;
        if (!Next(chunk))
            break;
        if (chunk.samples == 0 || chunk.position >= total_ ||
            chunk.position + chunk.samples <= next_)
            continue;
        pending_ = chunk;
        pendingAt_ = 0;
        if (chunk.position > next_) {
            // The stream went on further ahead than it delivered: the samples
            // between were lost and keep their time as silence.
            silence_ = chunk.position - next_;
            // With next_ at 1000, a chunk at 1200 queues 200 silent samples; the chunk itself
            // waits in pending_ and follows them.
            damaged_ += silence_;
        } else {
            // With next_ at 1000, a chunk at 960 is entered 40 samples in.
            pendingAt_ = next_ - chunk.position;
        }
    }
    // A stream that ends early returns short: silence is queued only once a later chunk reveals a
    // gap.
    return static_cast<std::int64_t>(done);
}

}  // namespace velmar
