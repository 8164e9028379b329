/*
 * Decodes the audio stream of one container through libavformat and libavcodec, which read the
 * file through the callbacks ReadPacket and SeekIo. OpenStream checks the header, opens the
 * library, decodes one frame to learn the layout, settles the total length and then opens the
 * library again at the start. After that Next hands out chunks and Seek moves the position.
 * DecodeNext does the decoding for all of them, leaving the samples in out_ and their position in
 * chunkStart_. Counting uses up the same library state as playing, so each pass needs a restart or
 * a seek before it.
 */
#include "plugins/libav/CAvStreamDecoder.h"

#include "plugins/common/LibavCustomInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace velmar {

namespace {

constexpr unsigned kMaxChannels = 8;
// Tags beyond these are not kept: a damaged file may claim any number.
constexpr std::size_t kMaxTags = 1024;
constexpr std::size_t kMaxTagBytes = 1 << 16;
// The position of a frame decoded after a seek that carried no time.
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// Whether the codec belongs in the container: anything else is not ours to play.
bool CodecFits(AvContainer container, AVCodecID codec)
{
    switch (container) {
        case AvContainer::Tta:
            return codec == AV_CODEC_ID_TTA;
        case AvContainer::Ape:
            return codec == AV_CODEC_ID_APE;
        case AvContainer::Caf:
            return codec == AV_CODEC_ID_ALAC;
        case AvContainer::Ogg:
        case AvContainer::Matroska:
            return codec == AV_CODEC_ID_FLAC || codec == AV_CODEC_ID_OPUS ||
                   codec == AV_CODEC_ID_VORBIS;
        default:
            return false;
    }
}

// Interleaves one frame into little-endian containers of `Out` bytes, each
// from a sample of `In` bytes through `convert`.
template <std::size_t In, std::size_t Out, class Convert>
void Interleave(const AVFrame& frame, std::size_t channels, bool planar, std::uint8_t* out,
                Convert convert)
{
    const std::size_t samples = static_cast<std::size_t>(frame.nb_samples);
    // Packed samples already lie in output order in one plane, so all channels are converted as
    // one run.
    if (!planar) {
        const std::uint8_t* in = frame.extended_data[0];
        for (std::size_t n = samples * channels; n != 0; --n, in += In, out += Out)
            convert(in, out);
        return;
    }
    // Each channel fills every channels-th slot: with two channels of 3 bytes the stride is 6, and
    // sample 2 of channel 1 goes to byte 3 + 2 * 6 = 15.
    const std::size_t stride = channels * Out;
    for (std::size_t c = 0; c < channels; ++c) {
        const std::uint8_t* in = frame.extended_data[c];
        std::uint8_t* to = out + c * Out;
        for (std::size_t i = 0; i < samples; ++i, in += In, to += stride)
            convert(in, to);
    }
}

// Takes the layout from the first frame: the codecs tell it fully only there.
bool LayoutOf(const AVFrame& frame, const AVCodecContext& codec, std::uint32_t& containerBytes,
              bool& isFloat)
{
    isFloat = false;
    switch (static_cast<AVSampleFormat>(frame.format)) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            containerBytes = 2;
            return true;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
            // A raw depth of 0 means the codec did not tell it, and all four bytes are kept.
            // Depths up to 24, such as 20, fit in the top three.
            containerBytes =
                codec.bits_per_raw_sample > 0 && codec.bits_per_raw_sample <= 24 ? 3 : 4;
            return true;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            containerBytes = 4;
            isFloat = true;
            return true;
        default:
            return false;
    }
}

}  // namespace

int CAvStreamDecoder::ReadPacket(void* self, std::uint8_t* buffer, int size)
{
    auto* d = static_cast<CAvStreamDecoder*>(self);
    // readPos_ is shared with SeekIo, so a seek by the library decides where its next read begins.
    return ReadAtPosition(d->bytes_, d->readPos_, buffer, size);
}

std::int64_t CAvStreamDecoder::SeekIo(void* self, std::int64_t offset, int whence)
{
    auto* d = static_cast<CAvStreamDecoder*>(self);
    // The size goes along because libavformat may seek from the end or ask for the length.
    return SeekPosition(d->readPos_, d->bytes_.Size(), offset, whence);
}

CAvStreamDecoder::~CAvStreamDecoder()
{
    CloseLibrary();
}

// Frees what the library holds, also after an open that failed halfway, since the libav free calls
// accept null and reset the pointers. The learned layout in channels_, rate_ and containerBytes_
// stays, so decoding after a restart goes on with it.
void CAvStreamDecoder::CloseLibrary()
{
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    FreeCustomInput(io_, format_);
    readPos_ = 0;
    stream_ = -1;
    draining_ = ended_ = false;
    next_ = 0;
    lastPacketDuration_ = 0;
}

// Opens the demuxer and the codec at the start of the file. bytes_ and header_ must be set before.
// A failure may leave some objects allocated; the next CloseLibrary frees them.
std::int32_t CAvStreamDecoder::OpenLibrary()
{
    CloseLibrary();
    if (!MakeCustomInput(this, &ReadPacket, &SeekIo, io_, format_))
        return kDecoderOpenNoMemory;
    const AVInputFormat* demuxer = av_find_input_format(AvDemuxerName(header_.container));
    if (demuxer == nullptr || avformat_open_input(&format_, nullptr, demuxer, nullptr) < 0) {
        format_ = nullptr;  // freed by the failed open
        return kDecoderOpenNotFormat;
    }
    // The first audio stream: Ogg FLAC tells its layout only in its frames.
    for (unsigned i = 0; i < format_->nb_streams && stream_ < 0; ++i) {
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream_ = static_cast<int>(i);
    }
    if (stream_ < 0)
        return kDecoderOpenUnsupported;
    // Lets the demuxer drop the packets of other streams early; DecodeNext still checks the index
    // of those that come through.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream* st = format_->streams[stream_];
    const AVCodecParameters* par = st->codecpar;
    if (!CodecFits(header_.container, par->codec_id))
        return kDecoderOpenUnsupported;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (decoder == nullptr)
        return kDecoderOpenUnsupported;
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_ == nullptr)
        return kDecoderOpenNoMemory;
    if (avcodec_parameters_to_context(codec_, par) < 0)
        return kDecoderOpenUnsupported;
    // One thread avoids the output delay of frame threading.
    codec_->thread_count = 1;
    // The decoder needs the unit of packet times to adjust them when it trims samples, so this is
    // set before the codec opens.
    codec_->pkt_timebase = st->time_base;
    // A frame whose check fails is an error, not music.
    codec_->err_recognition |= AV_EF_CRCCHECK;
    if (avcodec_open2(codec_, decoder, nullptr) < 0)
        return kDecoderOpenUnsupported;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr)
        return kDecoderOpenNoMemory;
    // True when one tick of the stream's clock is one sample, such as 1/44100 at 44100 Hz. Only
    // then can a time stamp name an exact sample; a clock of milliseconds would step over 44 of
    // them at that rate.
    sampleTimes_ =
        (header_.container == AvContainer::Tta || header_.container == AvContainer::Ape ||
         header_.container == AvContainer::Caf) &&
        st->time_base.num == 1 && st->time_base.den == par->sample_rate;
    return kDecoderOpenOk;
}

std::int32_t CAvStreamDecoder::OpenStream(const VelmarDecoderSource& source,
                                          const VelmarDecoderSource*, VelmarDecoderStream& stream)
{
    QuietLibav();
    bytes_ = CDecoderSourceBytes(source);
    header_ = ReadAvHeader(bytes_);
    if (header_.container == AvContainer::None)
        return kDecoderOpenNotFormat;
    // A channel count of 0 tells DecodeNext to take the layout from the next frame.
    channels_ = rate_ = containerBytes_ = 0;
    isFloat_ = false;
    havePending_ = false;
    std::int32_t opened = OpenLibrary();
    if (opened != kDecoderOpenOk)
        return opened;
    // Comes before any counting, because converting times needs rate_ and measuring chunks needs
    // the channels and container size.
    if (!LearnLayout())
        return kDecoderOpenUnsupported;
    std::uint64_t total = header_.totalSamples;
    if (total == 0 && codec_->codec_id == AV_CODEC_ID_FLAC)
        total = FlacSetupTotalSamples(
            codec_->extradata, static_cast<std::size_t>(std::max(codec_->extradata_size, 0)));
    // Taken here once, as the restarts below do not read tags again.
    TakeTags();
    // Without an exact count in the header, the decoder's own output is the
    // length: from near the stream's claimed end where its times count
    // samples, else from the start.
    if (total == 0) {
        // An unknown duration is a negative number in libav, so the test for more than 0 leaves it
        // out.
        const std::int64_t claimed = format_->streams[stream_]->duration;
        if (sampleTimes_ && claimed > 0)
            total = CountTail(StreamToSamples(claimed));
        // Each further way is tried only while the total is still 0, and on a fresh open, because
        // the earlier decoding has moved the stream on. Opus packets tell their length without
        // being decoded.
        if (total == 0 && codec_->codec_id == AV_CODEC_ID_OPUS && Restart())
            total = CountOpusPackets();
        if (total == 0 && Restart())
            total = CountSamples();
    }
    // Back to the start with the decoder as fresh as at the first open.
    opened = OpenLibrary();
    if (opened != kDecoderOpenOk)
        return opened;
    if (total == 0)
        return kDecoderOpenUnsupported;
    stream.channels = channels_;
    stream.rate = rate_;
    stream.containerBytes = containerBytes_;
    stream.isFloat = isFloat_ ? 1 : 0;
    stream.totalSamples = total;
    return kDecoderOpenOk;
}

void CAvStreamDecoder::CloseStream()
{
    // The library goes before bytes_, since its callbacks read through it.
    CloseLibrary();
    out_.clear();
    havePending_ = false;
    bytes_ = CDecoderSourceBytes();
}

// The container's tags come before the stream's, and a name found in both is kept twice. The limit
// on their number covers both together.
void CAvStreamDecoder::TakeTags()
{
    auto take = [this](const AVDictionary* dict) {
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr &&
               tags_.size() < kMaxTags) {
            // An overlong value is left out whole, not cut, and does not count towards the limit.
            if (e->key != nullptr && e->value != nullptr && std::strlen(e->value) <= kMaxTagBytes)
                tags_.emplace_back(e->key, e->value);
        }
    };
    take(format_->metadata);
    take(format_->streams[stream_]->metadata);
}

// DecodeNext stores the layout as a side effect. The frame decoded here is used up, which the
// reopening in OpenStream makes good.
bool CAvStreamDecoder::LearnLayout()
{
    if (!DecodeNext() || channels_ == 0)
        return false;
    return true;
}

std::uint64_t CAvStreamDecoder::ChunkSamples() const
{
    // Needs a learned layout, or it would divide by 0. A chunk of 24576 bytes in stereo with
    // 3-byte containers is 24576 / 6 = 4096 samples.
    return out_.size() / (std::size_t{channels_} * containerBytes_);
}

// Takes the furthest end reached, not a sum of chunk lengths, so gaps left by lost packets count
// towards the total.
std::uint64_t CAvStreamDecoder::CountSamples()
{
    std::uint64_t end = 0;
    while (DecodeNext())
        end = std::max(end, chunkStart_ + ChunkSamples());
    return end;
}

// Adds up packet lengths at 48 kHz without decoding. It reads the demuxer to its end, so the
// library must be reopened before anything else is decoded.
std::uint64_t CAvStreamDecoder::CountOpusPackets()
{
    // The pre-skip of the identification header, which the decoder drops.
    const std::uint8_t* head = codec_->extradata;
    // An identification header has at least 19 bytes; without one the pre-skip is unknown, and 0
    // sends the caller on to full decoding.
    if (head == nullptr || codec_->extradata_size < 19 || std::memcmp(head, "OpusHead", 8) != 0)
        return 0;
    // Low byte first: 0x38 0x01 is 312 samples.
    const std::uint64_t preSkip = head[10] | (std::uint64_t{head[11]} << 8);
    std::uint64_t samples = 0;
    std::uint64_t trimmed = 0;
    while (av_read_frame(format_, packet_) >= 0) {
        if (packet_->stream_index == stream_) {
            const std::uint64_t n = OpusPacketSamples(packet_->data, packet_->size);
            samples += n;
            // The end trim of the last packet rides on it as side data.
            std::size_t size = 0;
            const std::uint8_t* skip =
                av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, &size);
            // Bytes 4 to 7 hold the samples to drop at the end, low byte first. The trim is capped
            // at the packet's own length, so one damaged value cannot take away more than that
            // packet.
            if (skip != nullptr && size >= 8)
                trimmed += std::min<std::uint64_t>(
                    n, std::uint64_t{skip[4]} | (std::uint64_t{skip[5]} << 8) |
                           (std::uint64_t{skip[6]} << 16) | (std::uint64_t{skip[7]} << 24));
        }
        av_packet_unref(packet_);
    }
    // Three packets of 960 with a pre-skip of 312 and a trim of 400 leave 2168. The comparison
    // keeps the unsigned subtraction from wrapping.
    return samples > preSkip + trimmed ? samples - preSkip - trimmed : 0;
}

// Decodes only from near the claimed end, so a claim that is somewhat off is corrected by the
// frames really there. A result of 0 makes OpenStream count from the start.
std::uint64_t CAvStreamDecoder::CountTail(std::uint64_t claimed)
{
    if (!SeekLibrary(claimed > 0 ? claimed - 1 : 0))
        return 0;
    std::uint64_t end = 0;
    while (DecodeNext()) {
        // Adding a length to the unknown mark would wrap to a small number and pass for a
        // position.
        if (chunkStart_ == kUnknown)
            return 0;
        end = std::max(end, chunkStart_ + ChunkSamples());
    }
    return end;
}

bool CAvStreamDecoder::SeekLibrary(std::uint64_t sample)
{
    // The flag asks for a point at or before the target, so that the samples wanted are not passed
    // over.
    if (av_seek_frame(format_, stream_, SamplesToStream(sample), AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // The codec may still hold frames from the old position or be draining; flushing ends both.
    avcodec_flush_buffers(codec_);
    draining_ = ended_ = false;
    // Keeps a failure right after the seek from adding the length of a packet before it.
    lastPacketDuration_ = 0;
    // The first frame after the seek tells where it landed.
    next_ = kUnknown;
    return true;
}

// Converts positions and durations alike, with anything negative becoming 0. At a clock of 1/1000
// and 48000 Hz, 20 ticks are 960 samples. rate_ must be known.
std::uint64_t CAvStreamDecoder::StreamToSamples(std::int64_t time) const
{
    if (time <= 0)
        return 0;
    const AVRational tb = format_->streams[stream_]->time_base;
    return static_cast<std::uint64_t>(
        av_rescale_q(time, tb, AVRational{1, static_cast<int>(rate_)}));
}

std::int64_t CAvStreamDecoder::SamplesToStream(std::uint64_t samples) const
{
    const AVRational tb = format_->streams[stream_]->time_base;
    return av_rescale_q(static_cast<std::int64_t>(samples), AVRational{1, static_cast<int>(rate_)},
                        tb);
}

// Converts frame_ into out_ in the layout learned from the first frame. The caller makes sure that
// the frame still has that layout, since the sizes here rest on it.
void CAvStreamDecoder::StoreFrame()
{
    const std::size_t channels = channels_;
    out_.resize(static_cast<std::size_t>(frame_->nb_samples) * channels * containerBytes_);
    const auto format = static_cast<AVSampleFormat>(frame_->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    std::uint8_t* out = out_.data();
    // Asking for the packed form lets one case serve both the packed and the planar format.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit samples rest at 0x80. Flipping the top bit makes them signed high
            // bytes: 0x80 becomes 0x0000, 0xFF becomes 0x7F00 and 0x00 becomes 0x8000.
            Interleave<1, 2>(*frame_, channels, planar, out,
                             [](const std::uint8_t* in, std::uint8_t* to) {
                                 to[0] = 0;
                                 to[1] = static_cast<std::uint8_t>(in[0] ^ 0x80);
                             });
            break;
        case AV_SAMPLE_FMT_S16:
            Interleave<2, 2>(
                *frame_, channels, planar, out,
                [](const std::uint8_t* in, std::uint8_t* to) { std::memcpy(to, in, 2); });
            break;
        // The lowest byte comes first in memory, so 0x12345600 lies as 00 56 34 12, and skipping
        // one byte keeps 56 34 12.
        case AV_SAMPLE_FMT_S32:
            // Left-justified 32-bit samples keep their top bytes.
            if (containerBytes_ == 3)
                Interleave<4, 3>(
                    *frame_, channels, planar, out,
                    [](const std::uint8_t* in, std::uint8_t* to) { std::memcpy(to, in + 1, 3); });
            else
                Interleave<4, 4>(
                    *frame_, channels, planar, out,
                    [](const std::uint8_t* in, std::uint8_t* to) { std::memcpy(to, in, 4); });
            break;
        case AV_SAMPLE_FMT_FLT:
            Interleave<4, 4>(
                *frame_, channels, planar, out,
                [](const std::uint8_t* in, std::uint8_t* to) { std::memcpy(to, in, 4); });
            break;
        // LayoutOf accepts no other format; silence would still keep the chunk's length.
        default:
            std::memset(out, 0, out_.size());
            break;
    }
}

// Leaves the next non-empty frame in out_ and its position in chunkStart_; false means the stream
// has ended. Frames are asked for first, and a packet is fed only when the codec wants more input,
// as one packet may yield several frames or none.
bool CAvStreamDecoder::DecodeNext()
{
    while (!ended_) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            const auto channels = static_cast<std::uint32_t>(frame_->ch_layout.nb_channels);
            const auto rate = static_cast<std::uint32_t>(frame_->sample_rate);
            if (channels_ == 0) {
                if (channels == 0 || channels > kMaxChannels || rate == 0 ||
                    !LayoutOf(*frame_, *codec_, containerBytes_, isFloat_)) {
                    av_frame_unref(frame_);
                    ended_ = true;
                    return false;
                }
                channels_ = channels;
                rate_ = rate;
                frameFormat_ = frame_->format;
            }
            // The running count gives the position, unless the container's clock counts samples
            // and the frame carries a time; then that time wins and also corrects the count.
            std::uint64_t start = next_;
            if (sampleTimes_ && frame_->pts != AV_NOPTS_VALUE)
                start = StreamToSamples(frame_->pts);
            const auto samples = static_cast<std::uint64_t>(std::max(frame_->nb_samples, 0));
            if (channels != channels_ || rate != rate_ || frame_->format != frameFormat_) {
                // A frame whose layout changed mid-stream cannot be carried: silence in its place.
                out_.assign(samples * channels_ * containerBytes_, 0);
                AddDamaged(samples);
            } else {
                StoreFrame();
            }
            av_frame_unref(frame_);
            chunkStart_ = start;
            // The unknown mark is carried on as it is, because adding to it would wrap.
            next_ = start == kUnknown ? start : start + samples;
            if (samples == 0)
                continue;
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            return false;
        }
        // A real error, not a call for input: the packet's time is passed over and decoding goes
        // on.
        if (received != AVERROR(EAGAIN)) {
            LosePacket();
            continue;
        }
        // A drained codec that still asks for input has nothing left; without this check the loop
        // would try to read past the end again.
        if (draining_) {
            ended_ = true;
            return false;
        }
        if (av_read_frame(format_, packet_) < 0) {
            // The end of the file, or damage past repair: empty the decoder and stop there.
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        // Noted before the packet is released, so that LosePacket can tell how much time went with
        // it.
        lastPacketDuration_ = packet_->duration;
        const int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            LosePacket();
    }
    return false;
}

// A packet that did not decode keeps its time: what follows is stamped after
// it, and the timeline plays the gap as silence.
void CAvStreamDecoder::LosePacket()
{
    // With next_ at 9600, losing a packet of 20 ticks at 1/1000 and 48000 Hz moves it to 10560. An
    // unknown position stays unknown until a frame brings a time.
    if (lastPacketDuration_ > 0 && rate_ != 0 && next_ != kUnknown)
        next_ += StreamToSamples(lastPacketDuration_);
    // Cleared so that a second error from the same packet does not add its time twice.
    lastPacketDuration_ = 0;
}

// Decodes again from the first packet, with next_ back at 0.
bool CAvStreamDecoder::Restart()
{
    return OpenLibrary() == kDecoderOpenOk;
}

// Hands out the frame Seek has already decoded, if there is one, else decodes the next. The bytes
// point into out_, so they last only until the next decoding call or the close.
bool CAvStreamDecoder::Next(Chunk& chunk)
{
    if (havePending_) {
        havePending_ = false;
    } else if (!DecodeNext()) {
        return false;
    }
    chunk.position = chunkStart_;
    chunk.samples = ChunkSamples();
    chunk.bytes = out_.data();
    return true;
}

bool CAvStreamDecoder::Seek(std::uint64_t sample)
{
    havePending_ = false;
    // Where times count samples, the first frame after a seek must not lie past the target.
    if (sampleTimes_ && sample > 0 && SeekLibrary(sample) && DecodeNext() &&
        chunkStart_ <= sample) {
        // The frame decoded to check the landing point is kept for Next, which would otherwise
        // start one frame late. A frame of unknown position fails the check too, as its mark is
        // the largest number there is.
        havePending_ = true;
        return true;
    }
    // From the start: the timeline drops what lies before the target.
    return Restart();
}

}  // namespace velmar
