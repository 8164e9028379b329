#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

// The decoder behind a decoder module's table: a derived class opens one
// format through its library and hands over decoded chunks, each stamped
// with the sample it starts at; this class lays them on a steady timeline.
// Samples the stream skips (damaged or missing data) become silence of their
// length, overlaps are dropped, and nothing is delivered past the total.
// One thread per decoder.
class CStreamDecoder {
public:
    CStreamDecoder() = default;
    virtual ~CStreamDecoder() = default;
    CStreamDecoder(const CStreamDecoder&) = delete;
    CStreamDecoder& operator=(const CStreamDecoder&) = delete;

    // A kDecoderOpen... code; on success `stream` describes what Read delivers.
    std::int32_t Open(const VelmarDecoderSource& source, const VelmarDecoderSource* companion,
                      VelmarDecoderStream& stream);
    void Close();

    using Tag = std::pair<std::string, std::string>;
    const std::vector<Tag>& Tags() const { return tags_; }

    // Samples [first, first + count) into `into` (room for `bytes`); the
    // samples written, fewer at the end, or kDecoderReadFailed when the
    // stream cannot get there.
    std::int64_t Read(std::uint64_t first, std::uint64_t count, std::uint8_t* into,
                      std::size_t bytes);
    std::uint64_t Damaged() const { return damaged_; }

protected:
    struct Chunk {
        std::uint64_t position = 0;  // the stream's sample number of its first sample
        std::uint64_t samples = 0;
        const std::uint8_t* bytes = nullptr;  // samples x block align, valid until the next call
    };

    // Opens the stream and fills `stream`, `tags_`; a kDecoderOpen... code.
    virtual std::int32_t OpenStream(const VelmarDecoderSource& source,
                                    const VelmarDecoderSource* companion,
                                    VelmarDecoderStream& stream) = 0;
    virtual void CloseStream() = 0;
    // The next decoded chunk; false at the end of the stream.
    virtual bool Next(Chunk& chunk) = 0;
    // Positions so that the next chunk starts at `sample` (or before it); false when it cannot.
    virtual bool Seek(std::uint64_t sample) = 0;

    // Samples the library itself played as silence (a block that failed its check).
    void AddDamaged(std::uint64_t samples) { damaged_ += samples; }

    std::vector<Tag> tags_;

private:
    void Reset();

    std::uint32_t align_ = 0;
    bool dsd_ = false;
    std::uint64_t total_ = 0;
    bool open_ = false;
    // The next sample Read delivers without a seek, and what is pending
    // before the decoder's next chunk: `silence_` silent samples, then the
    // rest of the last chunk from `pendingAt_`.
    std::uint64_t next_ = 0;
    std::uint64_t silence_ = 0;
    Chunk pending_;
    std::uint64_t pendingAt_ = 0;
    std::uint64_t damaged_ = 0;
};

}  // namespace velmar
