#pragma once

// ALAC and AAC from an MP4 file through libavformat and libavcodec, the only
// code of the program that links them. Delivers samples by position, with the
// encoder delay and padding the file declares already cut off.
// One thread at a time: the plug-in instance that owns it.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "plugins/m4a/M4aBoxes.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;

namespace velmar {

enum class M4aCodec { Alac, Aac };

// Where the decoder reads the file's bytes: positioned reads, never a path,
// so the demuxing library's own opener (which follows URLs and protocols)
// never sees outside input.
class IM4aBytes {
public:
    virtual ~IM4aBytes() = default;
    virtual std::uint64_t Size() const = 0;
    // Bytes read (fewer at the end, 0 past it).
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

struct M4aFormat {
    M4aCodec codec = M4aCodec::Alac;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t containerBytes = 0;  // 2, 3 or 4 per sample
    std::uint32_t bits = 0;            // significant bits (ALAC), 32 for float
    bool isFloat = false;              // AAC: 32-bit float
};

enum class M4aOpenResult { Ok, CannotOpen, NotMp4, Unsupported, NoMemory };

class CM4aDecoder {
public:
    CM4aDecoder();
    ~CM4aDecoder();
    CM4aDecoder(const CM4aDecoder&) = delete;
    CM4aDecoder& operator=(const CM4aDecoder&) = delete;

    // Reads through `bytes`, which must outlive the decoder's open state;
    // on failure nothing stays open.
    M4aOpenResult Open(const IM4aBytes& bytes);
    void Close();
    bool IsOpen() const { return format_ != nullptr; }

    const M4aFormat& Format() const { return out_; }
    std::uint64_t TotalSamples() const { return trim_.total; }
    std::uint64_t Delay() const { return trim_.delay; }
    // Tags by lower-case key as the container names them (title, artist, album, ...).
    const std::map<std::string, std::string>& Tags() const { return tags_; }

    // Samples [first, first + count) of the trimmed stream, interleaved in
    // the container; fewer at the end or where the file ends early. -1 when
    // a seek fails.
    std::int64_t Read(std::uint64_t first, std::uint64_t count, std::span<std::uint8_t> into);

private:
    bool ReadMoov();
    bool OpenDemuxer();
    bool OpenCodec();
    bool LearnOutputFormat();
    bool Seek(std::uint64_t outputSample);
    // Decodes the next frame of the stream into pending_; false at the end.
    bool DecodeNext();
    void StorePending(const AVFrame& frame, std::uint64_t rawStart);
    void StoreSilence(std::uint64_t rawStart, std::uint64_t samples);
    bool SilenceForLastPacket();
    std::uint64_t ToSamples(std::int64_t streamTime) const;
    std::int64_t ToStreamTime(std::uint64_t samples) const;

    const IM4aBytes* source_ = nullptr;
    std::uint64_t readPos_ = 0;  // the I/O context's position
    M4aTrackFacts facts_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;  // the demuxer is at its end; the decoder is being emptied
    bool ended_ = false;
    std::int64_t lastPacketPts_ = -1;
    std::int64_t lastPacketDuration_ = 0;
    M4aFormat out_;
    M4aTrim trim_;
    std::map<std::string, std::string> tags_;

    // The last decoded frame in the container, and where it starts in the
    // untrimmed stream.
    std::vector<std::uint8_t> pending_;
    std::uint64_t pendingStart_ = 0;
    std::uint64_t pendingSamples_ = 0;
    std::uint64_t decodedEnd_ = 0;  // raw position after the last frame seen
    std::uint64_t nextOutput_ = 0;  // the sample a sequential Read continues with

    friend int M4aReadPacket(void*, std::uint8_t*, int);
    friend std::int64_t M4aSeek(void*, std::int64_t, int);
};

}  // namespace velmar
