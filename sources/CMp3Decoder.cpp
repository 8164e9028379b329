/*
 * Decodes an MP3 file to PCM and cuts off the encoder's delay and padding. Open narrows the file
 * to its audio, finds the first frame and settles delay, padding and frame count; Seek and Decode
 * rely on what it sets. Seek looks up a frame in the index, which IndexUpTo extends on demand, and
 * Restart points the stream at it. Decode then pulls PCM through ConvertNext, first dropping skip_
 * samples and later stopping at the padding. File offsets in the index and in filePosition_ count
 * from firstFrame_, while producedBytes_ counts decoded output before any trimming.
 */
#include "sources/CMp3Decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "sources/Mp3FrameHeader.h"
#include "sources/Mp3FrameSearch.h"
#include "sources/Mp3Gapless.h"

namespace velmar {
namespace {

// Decoded sizes from here on are refused at open, so indexing can stop there.
constexpr std::uint64_t kDecodedSizeLimit = std::uint64_t{1} << 32;

}  // namespace

// Leaves dataStart_ and dataLength_ covering what lies between the tags. The ID3v2 tag is taken
// off first, so the ID3v1 search sees the narrowed range. In a file of 1000000 bytes, an ID3v2 tag
// ending at 4096 leaves 995904 bytes, and an ID3v1 tag at 999872 cuts that to 995776.
bool CMp3Decoder::ReadTags(std::u16string_view path, Id3Tag* v1, Id3Tag* v2)
{
    CSmartFileReader tagReader;
    if (!tagReader.Open(path))
        return false;
    dataStart_ = 0;
    dataLength_ = tagReader.FileSize();
    if (ReadId3v2(tagReader, dataStart_, dataLength_, v2)) {
        const std::uint64_t end = v2->tagOffset + v2->tagSize;
        dataLength_ -= end - dataStart_;
        dataStart_ = end;
    }
    if (ReadId3v1(tagReader, dataStart_, dataLength_, v1))
        dataLength_ = v1->tagOffset - dataStart_;
    return true;
}

// Tries each byte position in the search range. The window shrinks near the end of the data, so
// QualifiesAsFirstFrame may get fewer than kMp3SearchWindow bytes.
bool CMp3Decoder::FindFirstFrame()
{
    const std::uint64_t end = dataStart_ + dataLength_;
    const std::uint64_t last = dataStart_ + std::min(dataLength_, kMp3SearchRange);
    for (std::uint64_t pos = dataStart_; pos < last; ++pos) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kMp3SearchWindow, end - pos));
        const auto window = reader_.Read(pos, want);
        if (window.empty())
            return false;
        // A frame header starts with eight set bits, so this cheap test spares most positions the
        // full check.
        if (window[0] != 0xFF)
            continue;
        if (QualifiesAsFirstFrame(window)) {
            firstFrame_ = pos;
            firstHeader_ = Mp3HeaderAt(window);
            return true;
        }
    }
    return false;
}

bool CMp3Decoder::Open(std::u16string_view path, double thresholdDb)
{
    path_.assign(path);
    Id3Tag v1;
    Id3Tag v2;
    if (!ReadTags(path, &v1, &v2))
        return false;
    if (!reader_.Open(path) || !FindFirstFrame())
        return false;
    audioLength_ = dataStart_ + dataLength_ - firstFrame_;
    samplesPerFrame_ = Mp3SamplesPerFrame(firstHeader_);

    const std::uint32_t firstLength = Mp3FrameLength(firstHeader_);
    {
        const auto probe = reader_.Read(
            firstFrame_,
            static_cast<std::size_t>(std::min<std::uint64_t>(kFrameProbeBytes, audioLength_)));
        Mp3XingRecord record;
        // Only the first frame's own bytes are searched, so that data of a later frame is not
        // taken for the record.
        if (ParseXingRecord(probe.first(std::min<std::size_t>(probe.size(), firstLength)), &record))
            xing_ = record;
    }

    if (!CMp3FrameDecoder::SuggestFormat(Mp3Layer(firstHeader_), Mp3SampleRate(firstHeader_),
                                         Mp3Channels(firstHeader_), &format_) ||
        !frameDecoder_.Open(format_))
        return false;
    const std::uint64_t frameBytes = std::uint64_t{samplesPerFrame_} * format_.BlockAlign();
    // Beyond this count the file is refused as too large even after the most
    // that silence trimming can take off (a second and the decoder delay at each end).
    const std::uint64_t mostTrimmed = 2 * (std::uint64_t{format_.rate} + kMp3DecoderDelay);
    // For 16-bit stereo with 1152 samples a frame, frameBytes is 4608 and the first term is
    // 932067; the 2 makes up for both divisions rounding down.
    maxIndexFrames_ = kDecodedSizeLimit / frameBytes + 2 + mostTrimmed / samplesPerFrame_;

    // Delay, padding and frame count: the iTunes comment, else the LAME tag,
    // else the frames as they are, counted.
    const auto smpb = v2.present ? Mp3GaplessFromSmpb(v2.smpbDelay, v2.smpbPadding, v2.smpbSamples,
                                                      samplesPerFrame_)
                                 : std::nullopt;
    if (smpb) {
        delay_ = smpb->delay;
        padding_ = smpb->padding;
        frames_ = smpb->frames;
    } else if (LameValid()) {
        delay_ = xing_->encoderDelay;
        padding_ = xing_->padding;
        frames_ = xing_->frames;
    } else {
        // No frame has this number, so the call returns false, but by then it has indexed all the
        // frames it can reach, and that count is what matters here.
        IndexUpTo(std::numeric_limits<std::uint64_t>::max());
        frames_ = index_.size();
    }
    untrimmedTotal_ = std::uint64_t{samplesPerFrame_} * frames_;

    // A valid LAME tag sits in a frame of its own that carries no audio.
    if (LameValid()) {
        // musicLength is applied before the tag frame is taken off, so it is treated as including
        // that frame: 4900000 with a first frame of 417 bytes leaves 4899583. Moving firstFrame_
        // would make existing index offsets wrong, but the frames were counted above only when
        // LameValid() was false.
        audioLength_ = std::min<std::uint64_t>(audioLength_, xing_->musicLength);
        firstFrame_ += firstLength;
        audioLength_ = audioLength_ > firstLength ? audioLength_ - firstLength : 0;
    }
    Restart(0, 0, delay_ + kMp3DecoderDelay, 0);

    // Silence is measured only when neither end has a known trim; a single nonzero value is enough
    // to keep the figures as they are.
    if (delay_ == 0 && padding_ == 0)
        MeasureSilence(thresholdDb);

    // An ID3v2 tag replaces all three texts, even with empty ones. The track number comes from
    // ID3v2 alone.
    title_ = v1.title;
    artist_ = v1.artist;
    album_ = v1.album;
    if (v2.present) {
        title_ = v2.title;
        artist_ = v2.artist;
        album_ = v2.album;
        trackNumber_ = v2.trackNumber;
    }
    return true;
}

std::uint64_t CMp3Decoder::TotalSamples() const
{
    return Mp3TrimmedTotal(samplesPerFrame_, frames_, delay_, padding_);
}

// Walks from header to header, resuming behind the last indexed frame, and returns whether the
// frame is now in the index. Entries made before a failure stay, so a later call goes on from
// there.
bool CMp3Decoder::IndexUpTo(std::uint64_t frame)
{
    if (frame < index_.size())
        return true;
    std::uint64_t offset = 0;
    if (!index_.empty())
        offset = index_.back().offset + Mp3FrameLength(index_.back().header);
    // offset is compared with audioLength_ first because the unsigned subtraction would wrap
    // otherwise. Four bytes are one frame header.
    while (index_.size() <= frame && index_.size() < maxIndexFrames_ && offset < audioLength_ &&
           audioLength_ - offset >= 4) {
        const auto bytes =
            reader_.Read(firstFrame_ + offset, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                   kFrameProbeBytes, audioLength_ - offset)));
        if (bytes.size() < 4)
            break;
        const std::uint32_t header = Mp3HeaderAt(bytes);
        const std::uint32_t length = Mp3FrameLength(header);
        // A length of zero would keep the loop on the same spot. A last frame that runs past the
        // audio is left out of the index.
        if (length == 0 || length > audioLength_ - offset)
            break;
        try {
            index_.push_back({index_.size(), offset, header});
        } catch (const std::bad_alloc&) {
            // Running out of memory ends the index here, as if the audio stopped at this frame.
            break;
        }
        offset += length;
    }
    return frame < index_.size();
}

// Decodes up to one second at each end and turns the silence found there into delay and padding.
// Open calls it with both still zero, so nothing but the decoder's own delay is trimmed while it
// listens.
void CMp3Decoder::MeasureSilence(double thresholdDb)
{
    const std::int16_t level = Mp3SilenceLevel(thresholdDb);
    const std::uint64_t total = TotalSamples();
    if (level == 0 || format_.bitsPerSample != 16 || format_.channels < 1 || format_.channels > 2 ||
        format_.rate == 0 || total == 0)
        return;
    const std::uint64_t window = std::min<std::uint64_t>(format_.rate, total);
    std::vector<std::int16_t> samples;
    try {
        samples.resize(static_cast<std::size_t>(window) * format_.channels);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(samples.data()),
                                        samples.size() * sizeof(std::int16_t));
    if (!Seek(0))
        return;
    const auto head = Decode(bytes);
    if (!head)
        return;
    // Decode counts samples per channel, so the count is multiplied by the channels to get the
    // number of values. The result must be taken now, because the second Decode reuses the buffer.
    const std::uint64_t leading =
        LeadingSilence(std::span<const std::int16_t>(samples).first(*head * format_.channels),
                       format_.channels, level);
    // At 44100 Hz and 100000 samples the second window starts at 55900. A file shorter than a
    // second is measured whole both times.
    if (!Seek(total - window))
        return;
    const auto tail = Decode(bytes);
    if (!tail)
        return;
    const std::uint64_t trailing =
        TrailingSilence(std::span<const std::int16_t>(samples).first(*tail * format_.channels),
                        format_.channels, level);
    const Mp3GaplessData data = Mp3GaplessFromSilence(leading, trailing, total, frames_);
    delay_ = data.delay;
    padding_ = data.padding;
    // The measuring left the stream near the end, and the skip has to include the new delay.
    Restart(0, 0, delay_ + kMp3DecoderDelay, 0);
}

// Sets the stream state without reading anything. fileOffset counts from firstFrame_,
// producedSamples are the untrimmed samples before it, skip is how many decoded samples to drop,
// and position is where the caller then stands. Output still waiting in output_ is discarded, and
// the next conversion is flagged as a stream start.
void CMp3Decoder::Restart(std::uint64_t fileOffset, std::uint64_t producedSamples,
                          std::uint64_t skip, std::uint64_t position)
{
    filePosition_ = fileOffset;
    producedBytes_ = producedSamples * format_.BlockAlign();
    skip_ = skip;
    outputPosition_ = position;
    outputValid_ = 0;
    outputUsed_ = 0;
    streamStart_ = true;
    ended_ = false;
}

// sample counts from the start of the trimmed audio. With 1152 samples a frame, sample 5000 lies
// in frame 4, which starts at 4608; decoding starts there and drops 392 samples plus delay_ and
// the decoder's delay, which shifts the trimmed position to the untrimmed one.
bool CMp3Decoder::Seek(std::uint64_t sample)
{
    if (samplesPerFrame_ == 0)
        return false;
    const std::uint64_t frame = sample / samplesPerFrame_;
    if (!IndexUpTo(frame))
        return false;
    const std::uint64_t frameStart = frame * samplesPerFrame_;
    Restart(index_[frame].offset, frameStart,
            std::uint64_t{delay_} + (sample - frameStart) + kMp3DecoderDelay, sample);
    return true;
}

// Converts one piece of the file into the given span, or into output_ when the span is empty, and
// returns the bytes produced. output_ is allocated the first time it is needed.
std::optional<std::size_t> CMp3Decoder::ConvertNext(std::span<std::uint8_t> into)
{
    if (into.empty()) {
        if (output_.empty()) {
            try {
                output_.resize(CMp3FrameDecoder::OutputSizeFor(
                    CSmartFileReader::kDefaultBufferBytes, Mp3BitRate(firstHeader_), format_));
            } catch (const std::bad_alloc&) {
                return std::nullopt;
            }
        }
        into = output_;
    }
    const std::uint64_t remaining = audioLength_ > filePosition_ ? audioLength_ - filePosition_ : 0;
    const std::size_t request =
        static_cast<std::size_t>(std::min<std::uint64_t>(reader_.BufferSize(), remaining));
    std::span<const std::uint8_t> piece;
    if (request > 0)
        piece = reader_.Read(firstFrame_ + filePosition_, request);
    unsigned flags = streamStart_ ? kMp3ConvertStart : 0;
    // A short read counts as the end too. When nothing is left to read, Convert still runs with an
    // empty piece and the end flag, so that it can hand out what it holds back.
    if (filePosition_ + piece.size() >= audioLength_ || piece.size() < request)
        flags |= kMp3ConvertEnd;
    else
        flags |= kMp3ConvertBlockAlign;
    Mp3ConvertResult result;
    if (!frameDecoder_.Convert(piece, flags, into, &result))
        return std::nullopt;
    streamStart_ = false;
    // Only the bytes the decoder took are passed over; the rest are read again by the next call.
    filePosition_ += result.used;
    if (result.produced == 0)
        ended_ = true;
    return result.produced;
}

// Returns samples per channel, fewer than asked for once the audio ends. Each pass of the loop
// either uses up output_ or converts more, and waiting output goes first so that samples stay in
// order.
std::optional<std::uint64_t> CMp3Decoder::Decode(std::span<std::uint8_t> out)
{
    const std::size_t align = format_.BlockAlign();
    if (align == 0)
        return std::nullopt;
    const std::size_t want = out.size() / align * align;
    const auto limit = Mp3EndLimit(untrimmedTotal_, padding_);
    std::size_t copied = 0;
    while (copied < want) {
        if (outputUsed_ < outputValid_) {
            std::size_t available = outputValid_ - outputUsed_;
            if (skip_ > 0) {
                // skip_ counts samples, the buffer bytes. With 4-byte samples, a skip of 1105 and
                // 4608 bytes waiting, 4420 are dropped and 188 remain; a longer skip empties the
                // buffer and carries over to the next piece.
                const std::size_t drop =
                    static_cast<std::size_t>(std::min<std::uint64_t>(skip_ * align, available));
                outputUsed_ += drop;
                skip_ -= drop / align;
                continue;
            }
            if (limit) {
                // producedBytes_ already includes the bytes still waiting, so they are subtracted
                // to get the next sample's untrimmed position: (9216 - 188) / 4 is 2257.
                const std::uint64_t at = (producedBytes_ - available) / align;
                if (at >= *limit) {
                    ended_ = true;
                    outputUsed_ = outputValid_;
                    break;
                }
                available = static_cast<std::size_t>(
                    std::min<std::uint64_t>(available, (*limit - at) * align));
            }
            const std::size_t take = std::min(available, want - copied);
            std::memcpy(out.data() + copied, output_.data() + outputUsed_, take);
            copied += take;
            outputUsed_ += take;
            outputPosition_ += take / align;
            continue;
        }
        if (ended_)
            break;
        if (skip_ == 0) {
            // Nothing to drop: decode straight into the caller's buffer.
            const auto produced = ConvertNext(out.subspan(copied, want - copied));
            if (!produced)
                return std::nullopt;
            std::size_t keep = *produced;
            if (limit) {
                // producedBytes_ is raised only afterwards, so here it still gives the position of
                // the first new sample. With the limit at 10000, at 9000 and 1152 new samples of 4
                // bytes, room is 4000 bytes: 1000 samples are kept and the stream ends.
                const std::uint64_t at = producedBytes_ / align;
                const std::uint64_t room = at < *limit ? (*limit - at) * align : 0;
                if (keep > room) {
                    keep = static_cast<std::size_t>(room);
                    ended_ = true;
                }
            }
            producedBytes_ += *produced;
            copied += keep;
            outputPosition_ += keep / align;
            continue;
        }
        // While samples must still be dropped, the output goes through output_, so that they never
        // land in the caller's buffer.
        const auto produced = ConvertNext();
        if (!produced)
            return std::nullopt;
        producedBytes_ += *produced;
        outputValid_ = *produced;
        outputUsed_ = 0;
    }
    return copied / align;
}

}  // namespace velmar
