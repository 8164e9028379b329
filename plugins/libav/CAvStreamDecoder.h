#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/CDecoderSourceBytes.h"
#include "plugins/common/CStreamDecoder.h"
#include "plugins/libav/AvContainers.h"

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
}

namespace velmar {

// The decoder behind the libav reader's table: TTA, APE, ALAC in CAF, and
// FLAC, Opus or Vorbis in Ogg or Matroska, each opened with the demuxer of
// its container as its first bytes tell it, through positioned reads of
// ours (never a path). Integer codecs come out in 16-, 24- or 32-bit
// containers, Opus and Vorbis in 32-bit float. The length is the header's
// exact count where it has one, else counted by decoding the file once at
// open. A packet that does not decode keeps its time as silence. One thread
// per decoder.
class CAvStreamDecoder final : public CStreamDecoder {
public:
    ~CAvStreamDecoder() override;

    // The read callbacks of the library's I/O context.
    static int ReadPacket(void* self, std::uint8_t* buffer, int size);
    static std::int64_t SeekIo(void* self, std::int64_t offset, int whence);

private:
    std::int32_t OpenStream(const VelmarDecoderSource& source, const VelmarDecoderSource* companion,
                            VelmarDecoderStream& stream) override;
    void CloseStream() override;
    bool Next(Chunk& chunk) override;
    bool Seek(std::uint64_t sample) override;

    // Opens demuxer and codec afresh at the file's start: an open code.
    std::int32_t OpenLibrary();
    void CloseLibrary();
    // The next decoded frame into `out_`, stamped in `chunkStart_`; false at the end.
    bool DecodeNext();
    bool LearnLayout();
    // Counts the lost packet's time, so what follows keeps its place.
    void LosePacket();
    // Demuxer and decoder afresh at the start of the file.
    bool Restart();
    void StoreFrame();
    std::uint64_t StreamToSamples(std::int64_t time) const;
    std::int64_t SamplesToStream(std::uint64_t samples) const;
    std::uint64_t ChunkSamples() const;
    // The samples from here to the end, by decoding them.
    std::uint64_t CountSamples();
    // Opus samples from the packets' own frame counts, without decoding: the
    // pre-skip and the last packet's end trim taken off; 0 when unknown.
    std::uint64_t CountOpusPackets();
    // The end of the stream, decoded from a seek near `claimed` on; 0 when unknown.
    std::uint64_t CountTail(std::uint64_t claimed);
    // Positions the demuxer at or before `sample` (times counting samples).
    bool SeekLibrary(std::uint64_t sample);
    void TakeTags();

    CDecoderSourceBytes bytes_;
    AvHeaderFacts header_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::uint64_t readPos_ = 0;
    int stream_ = -1;
    bool draining_ = false;
    bool ended_ = false;
    // Timestamps count samples exactly (time base 1/rate), so a seek can land by them.
    bool sampleTimes_ = false;

    std::uint32_t channels_ = 0;
    std::uint32_t rate_ = 0;
    std::uint32_t containerBytes_ = 0;
    bool isFloat_ = false;
    // The sample the next frame starts at when it carries no usable time.
    std::uint64_t next_ = 0;
    std::int64_t lastPacketDuration_ = 0;
    int frameFormat_ = -1;
    std::uint64_t chunkStart_ = 0;
    // The frame in `out_` was decoded by a seek and is the next chunk.
    bool havePending_ = false;
    std::vector<std::uint8_t> out_;
};

}  // namespace velmar
