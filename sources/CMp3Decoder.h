#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/mpg123/CMp3FrameDecoder.h"
#include "sources/CSmartFileReader.h"
#include "sources/Id3Tags.h"
#include "sources/Mp3XingRecord.h"

namespace velmar {

// One indexed frame; the offset counts from the first audio frame.
struct Mp3FrameIndexEntry {
    std::uint64_t number = 0;
    std::uint64_t offset = 0;
    std::uint32_t header = 0;
};

// An opened MP3 file: where its audio lies, its gapless data, and decoding
// into 16-bit PCM with the encoder delay, the decoder delay and the padding
// trimmed. Positions are samples after trimming.
class CMp3Decoder {
public:
    // Bytes read at a frame offset to look at its header or its Xing record.
    static constexpr std::size_t kFrameProbeBytes = 8 * 1024;

    CMp3Decoder() = default;
    CMp3Decoder(const CMp3Decoder&) = delete;
    CMp3Decoder& operator=(const CMp3Decoder&) = delete;

    // False when the file cannot be read, holds no first frame within the
    // search range or cannot be decoded.
    bool Open(std::u16string_view path, double thresholdDb);

    std::uint32_t Rate() const { return format_.rate; }
    std::uint16_t Channels() const { return format_.channels; }
    std::uint16_t BytesPerSample() const { return format_.bitsPerSample / 8; }
    std::uint16_t BlockAlign() const { return format_.BlockAlign(); }
    std::uint32_t SamplesPerFrame() const { return samplesPerFrame_; }
    // Samples after trimming.
    std::uint64_t TotalSamples() const;
    std::uint64_t Position() const { return outputPosition_; }

    // Continues decoding at that output sample; false when its frame does not exist.
    bool Seek(std::uint64_t sample);
    // Decodes into out (whole sample frames); the number of sample frames
    // written (0 at the end), nullopt when the frame decoder failed.
    std::optional<std::uint64_t> Decode(std::span<std::uint8_t> out);

    const std::u16string& Title() const { return title_; }
    const std::u16string& Artist() const { return artist_; }
    const std::u16string& Album() const { return album_; }
    std::int32_t TrackNumber() const { return trackNumber_; }

    // What the open found, for inspection.
    std::uint64_t FirstFrameOffset() const { return firstFrame_; }
    std::uint64_t AudioLength() const { return audioLength_; }
    std::uint32_t FirstHeader() const { return firstHeader_; }
    const std::optional<Mp3XingRecord>& Xing() const { return xing_; }
    bool LameValid() const { return xing_.has_value() && xing_->lameValid; }
    std::uint32_t Delay() const { return delay_; }
    std::uint32_t Padding() const { return padding_; }
    std::uint64_t Frames() const { return frames_; }
    std::size_t IndexedFrames() const { return index_.size(); }

private:
    bool ReadTags(std::u16string_view path, Id3Tag* v1, Id3Tag* v2);
    bool FindFirstFrame();
    // Indexes frames until frame number `frame` exists (or the audio ends).
    bool IndexUpTo(std::uint64_t frame);
    void MeasureSilence(double thresholdDb);
    void Restart(std::uint64_t fileOffset, std::uint64_t producedSamples, std::uint64_t skip,
                 std::uint64_t position);
    // Converts the next piece into `into` (the own output buffer when empty);
    // the bytes produced, nullopt on failure.
    std::optional<std::size_t> ConvertNext(std::span<std::uint8_t> into = {});

    std::u16string path_;
    std::uint64_t dataStart_ = 0;
    std::uint64_t dataLength_ = 0;
    std::uint64_t firstFrame_ = 0;
    std::uint64_t audioLength_ = 0;
    std::uint32_t firstHeader_ = 0;
    std::uint32_t samplesPerFrame_ = 0;
    std::optional<Mp3XingRecord> xing_;

    CMp3FrameDecoder frameDecoder_;
    Mp3PcmFormat format_;
    CSmartFileReader reader_;

    std::vector<std::uint8_t> output_;
    std::size_t outputValid_ = 0;
    std::size_t outputUsed_ = 0;
    std::uint64_t filePosition_ = 0;  // from the first frame
    std::vector<Mp3FrameIndexEntry> index_;
    std::uint64_t maxIndexFrames_ = 0;

    std::uint32_t delay_ = 0;
    std::uint32_t padding_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t untrimmedTotal_ = 0;
    std::uint64_t skip_ = 0;
    std::uint64_t producedBytes_ = 0;
    std::uint64_t outputPosition_ = 0;
    bool streamStart_ = true;
    bool ended_ = false;

    std::u16string title_;
    std::u16string artist_;
    std::u16string album_;
    std::int32_t trackNumber_ = 0;
};

}  // namespace velmar
