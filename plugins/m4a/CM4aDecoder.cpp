/*
 * Decodes the AAC or ALAC track of an MP4 file to interleaved PCM, read by sample position.
 * Opening walks the boxes to check the moov before libav's demuxer sees the bytes, then decodes
 * one frame to learn the output format and rewinds. Reads are served from one pending block, which
 * the decode loop refills frame by frame and stamps in raw samples, counted before the start trim:
 * output sample n is raw sample `trim_.delay` + n. The source is held by pointer, so it must
 * outlive the open decoder.
 */
#include "plugins/m4a/CM4aDecoder.h"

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
#include <mutex>

namespace velmar {

namespace {

// The largest moov we read whole: sample tables of many hours fit easily.
constexpr std::uint64_t kMaxMoovBytes = 256ull << 20;
// AAC needs decoded frames before a seek target to rebuild its overlap and
// band replication state.
constexpr std::uint64_t kAacPrerollSamples = 8192;
// The longest frame either codec decodes to (ALAC's largest, HE-AAC's is 2048).
constexpr std::uint64_t kLongestFrame = 16384;

// The casts come before the shifts because a plain byte promotes to signed int, where a top byte
// of 0x80 or more would not fit after `<< 24`.
std::uint32_t Be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// Asked about the first box alone. Later boxes of unknown type are stepped over by their size.
bool IsTopLevelType(std::uint32_t type)
{
    switch (type) {
        case FourCc("ftyp"):
        case FourCc("moov"):
        case FourCc("mdat"):
        case FourCc("free"):
        case FourCc("skip"):
        case FourCc("wide"):
        case FourCc("pdin"):
        case FourCc("uuid"):
        case FourCc("meta"):
            return true;
        default:
            return false;
    }
}

}  // namespace

// `opaque` is the decoder that OpenDemuxer handed over. The file position lives in `readPos_`,
// shared with M4aSeek, so the source needs no position of its own.
int M4aReadPacket(void* opaque, std::uint8_t* buffer, int size)
{
    auto* self = static_cast<CM4aDecoder*>(opaque);
    return ReadAtPosition(*self->source_, self->readPos_, buffer, size);
}

std::int64_t M4aSeek(void* opaque, std::int64_t offset, int whence)
{
    auto* self = static_cast<CM4aDecoder*>(opaque);
    return SeekPosition(self->readPos_, self->source_->Size(), offset, whence);
}

CM4aDecoder::CM4aDecoder() = default;

CM4aDecoder::~CM4aDecoder()
{
    Close();
}

// Also runs on a decoder that never opened or stopped halfway: libav's free functions accept null
// and null the pointer again. `source_` is cleared after the I/O context is gone, because the read
// callbacks dereference it.
void CM4aDecoder::Close()
{
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    FreeCustomInput(io_, format_);
    source_ = nullptr;
    readPos_ = 0;
    stream_ = -1;
    draining_ = ended_ = false;
    out_ = M4aFormat{};
    trim_ = M4aTrim{};
    facts_ = M4aTrackFacts{};
    tags_.clear();
    pending_.clear();
    pendingStart_ = pendingSamples_ = decodedEnd_ = nextOutput_ = 0;
}

// The order matters: the moov's facts feed the trim, the demuxer supplies the codec's parameters,
// and the first frame settles the rate. A file without an audio stream fails in OpenDemuxer and so
// counts as NotMp4, while an audio codec other than AAC or ALAC is Unsupported.
M4aOpenResult CM4aDecoder::Open(const IM4aBytes& bytes)
{
    Close();
    QuietLibav();
    source_ = &bytes;
    M4aOpenResult result = M4aOpenResult::Ok;
    if (!ReadMoov())
        result = M4aOpenResult::NotMp4;
    else if (!OpenDemuxer())
        result = M4aOpenResult::NotMp4;
    else if (!OpenCodec() || !LearnOutputFormat())
        result = M4aOpenResult::Unsupported;
    // The steps above just return false and leave what they allocated, so this releases it.
    if (result != M4aOpenResult::Ok)
        Close();
    return result;
}

// Walks the top-level boxes to the moov and checks it before the demuxer
// sizes anything from it.
bool CM4aDecoder::ReadMoov()
{
    const std::uint64_t size = source_->Size();
    std::uint64_t at = 0;
    bool first = true;
    while (at + 8 <= size) {
        std::uint8_t header[16] = {};
        // Asks for the longer, 16-byte header at once. Near the end of the file fewer bytes may
        // come, and 8 are enough for a box with a 32-bit size.
        const std::size_t got = source_->ReadAt(at, header);
        if (got < 8)
            return false;
        std::uint64_t boxSize = Be32(header);
        const std::uint32_t type = Be32(header + 4);
        // Something that is not a box at the very start is not an MP4 file.
        if (first && !IsTopLevelType(type))
            return false;
        first = false;
        std::uint64_t headerSize = 8;
        // A size of 1 means that the real size follows as 64 bits, high word first: words 1 and 0
        // give 4 GiB. A size of 0 means that the box runs to the end of the file.
        if (boxSize == 1) {
            if (got < 16)
                return false;
            boxSize = (std::uint64_t(Be32(header + 8)) << 32) | Be32(header + 12);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // A box smaller than its own header would let the walk stand still, for instance a 64-bit
        // size of 0, and loop forever.
        if (boxSize < headerSize)
            return false;
        if (type == FourCc("moov")) {
            // Both limits are tested before the vector is allocated from a size the file claims.
            // `size - at` cannot wrap, since the loop condition keeps `at` below `size`.
            if (boxSize > size - at || boxSize > kMaxMoovBytes)
                return false;
            std::vector<std::uint8_t> moov(boxSize);
            if (source_->ReadAt(at, moov) != boxSize)
                return false;
            return ParseMoov(moov, facts_) == M4aCheck::Ok;
        }
        // Compared with what is left instead of adding to `at`, because a huge 64-bit size could
        // wrap the sum.
        if (boxSize > size - at)
            return false;
        at += boxSize;
    }
    return false;
}

bool CM4aDecoder::OpenDemuxer()
{
    if (!MakeCustomInput(this, &M4aReadPacket, &M4aSeek, io_, format_))
        return false;
    AVDictionary* options = nullptr;
    // We trim by the edit list ourselves, so the demuxer hands us every packet.
    av_dict_set(&options, "ignore_editlist", "1", 0);
    // Naming the demuxer keeps libav from probing the content and picking another one.
    const AVInputFormat* mov = av_find_input_format("mov");
    const int rc = avformat_open_input(&format_, nullptr, mov, &options);
    // The open call leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        format_ = nullptr;  // freed by the failed open
        return false;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            stream_ = static_cast<int>(i);
            break;
        }
    }
    if (stream_ < 0)
        return false;
    // The demuxer can then drop the other streams' packets itself. DecodeNext still checks the
    // stream index of what it gets.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(format_->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        tags_[entry->key] = entry->value;
    return true;
}

bool CM4aDecoder::OpenCodec()
{
    const AVCodecParameters* par = format_->streams[stream_]->codecpar;
    if (par->codec_id == AV_CODEC_ID_ALAC)
        out_.codec = M4aCodec::Alac;
    else if (par->codec_id == AV_CODEC_ID_AAC)
        out_.codec = M4aCodec::Aac;
    else
        return false;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (decoder == nullptr)
        return false;
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_ == nullptr || avcodec_parameters_to_context(codec_, par) < 0)
        return false;
    // With frame threads, errors would surface some packets late, and SilenceForLastPacket places
    // its silence by the packet sent last.
    codec_->thread_count = 1;
    codec_->pkt_timebase = format_->streams[stream_]->time_base;
    // The decoder reports what it would skip instead of skipping: the trim is ours.
    codec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    if (avcodec_open2(codec_, decoder, nullptr) < 0)
        return false;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return packet_ != nullptr && frame_ != nullptr;
}

// The decoder tells the true rate and sample layout only with its first
// frame (band replication doubles the rate of HE-AAC).
bool CM4aDecoder::LearnOutputFormat()
{
    // A zero rate tells DecodeNext to take the format from the next frame. It also keeps
    // SilenceForLastPacket from passing off a broken first packet as a decoded one.
    out_.rate = 0;
    if (!DecodeNext() || out_.rate == 0 || out_.channels == 0)
        return false;
    const AVStream* st = format_->streams[stream_];
    std::uint64_t rawTotal = 0;
    if (st->duration > 0)
        rawTotal = ToSamples(st->duration);
    // Has to follow the first frame, as the raw length is converted with the learned rate. It
    // stays 0 when the stream gives no duration.
    trim_ = TrimFor(facts_, rawTotal, out_.rate);
    // Back to the start for the first read.
    return Seek(0);
}

// Needs a learned rate. With a time base of 1/22050 and an output rate of 44100, tick 1024 becomes
// sample 2048. Zero and negative times become 0.
std::uint64_t CM4aDecoder::ToSamples(std::int64_t streamTime) const
{
    if (streamTime <= 0)
        return 0;
    const AVRational tb = format_->streams[stream_]->time_base;
    return static_cast<std::uint64_t>(
        av_rescale_q(streamTime, tb, AVRational{1, static_cast<int>(out_.rate)}));
}

std::int64_t CM4aDecoder::ToStreamTime(std::uint64_t samples) const
{
    const AVRational tb = format_->streams[stream_]->time_base;
    return av_rescale_q(static_cast<std::int64_t>(samples),
                        AVRational{1, static_cast<int>(out_.rate)}, tb);
}

// Positions the demuxer at or before the target and decodes nothing; Read then drops the blocks
// that end too early. For AAC with a delay of 2112, output sample 10000 is raw 12112 and the seek
// aims at 3920, while output sample 0 aims at 0.
bool CM4aDecoder::Seek(std::uint64_t outputSample)
{
    pending_.clear();
    pendingSamples_ = 0;
    ended_ = draining_ = false;
    const std::uint64_t raw = trim_.delay + outputSample;
    const std::uint64_t preroll = out_.codec == M4aCodec::Aac ? kAacPrerollSamples : 0;
    const std::uint64_t from = raw > preroll ? raw - preroll : 0;
    if (av_seek_frame(format_, stream_, ToStreamTime(from), AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Clears the state left from the old position, and also lets a decoder that was drained at the
    // end take packets again.
    avcodec_flush_buffers(codec_);
    decodedEnd_ = 0;
    nextOutput_ = outputSample;
    return true;
}

// Zero bytes are silence in the integer containers and in float, so no format switch is needed.
void CM4aDecoder::StoreSilence(std::uint64_t rawStart, std::uint64_t samples)
{
    const std::size_t frameBytes = std::size_t{out_.channels} * out_.containerBytes;
    pending_.assign(samples * frameBytes, 0);
    pendingStart_ = rawStart;
    pendingSamples_ = samples;
}

namespace {

// Interleaves one frame into the container: `width` bytes from each sample,
// starting `skip` bytes into it (left-aligned 32-bit samples keep their top).
template <std::size_t kSampleBytes, std::size_t kWidth>
void Interleave(const AVFrame& frame, std::size_t channels, bool planar, std::uint8_t* out)
{
    // On a little-endian host the low bytes come first. The 32-bit sample 0x12345600 lies in
    // memory as 00 56 34 12, and skipping one byte keeps 56 34 12, its top 24 bits.
    constexpr std::size_t kSkip = kSampleBytes - kWidth;
    const std::size_t samples = static_cast<std::size_t>(frame.nb_samples);
    if (!planar) {
        const std::uint8_t* in = frame.extended_data[0];
        if constexpr (kSkip == 0) {
            std::memcpy(out, in, samples * channels * kSampleBytes);
        } else {
            for (std::size_t n = samples * channels; n != 0; --n, in += kSampleBytes, out += kWidth)
                std::memcpy(out, in + kSkip, kWidth);
        }
        return;
    }
    // Each plane holds one channel, written at every `stride` bytes. In 24-bit stereo the stride
    // is 6 and the second channel starts at byte 3.
    const std::size_t stride = channels * kWidth;
    for (std::size_t c = 0; c < channels; ++c) {
        const std::uint8_t* in = frame.extended_data[c] + kSkip;
        std::uint8_t* to = out + c * kWidth;
        for (std::size_t i = 0; i < samples; ++i, in += kSampleBytes, to += stride)
            std::memcpy(to, in, kWidth);
    }
}

}  // namespace

void CM4aDecoder::StorePending(const AVFrame& frame, std::uint64_t rawStart)
{
    const std::size_t channels = out_.channels;
    const std::size_t samples = static_cast<std::size_t>(frame.nb_samples);
    pending_.resize(samples * channels * out_.containerBytes);
    pendingStart_ = rawStart;
    pendingSamples_ = samples;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    std::uint8_t* out = pending_.data();
    // Folding planar formats onto their packed twins leaves one case per sample type; `planar`
    // carries the difference.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            Interleave<2, 2>(frame, channels, planar, out);
            break;
        case AV_SAMPLE_FMT_S32:
            if (out_.containerBytes == 3)
                Interleave<4, 3>(frame, channels, planar, out);
            else
                Interleave<4, 4>(frame, channels, planar, out);
            break;
        case AV_SAMPLE_FMT_FLT:
            Interleave<4, 4>(frame, channels, planar, out);
            break;
        default:
            // Another sample format becomes silence of the same length, so the timing holds.
            std::memset(out, 0, pending_.size());
            break;
    }
}

// Takes frames out of the decoder until it asks for input, then feeds it one packet. True means
// that `pending_` holds a new block, a frame or silence; false means the end or an unusable first
// frame.
bool CM4aDecoder::DecodeNext()
{
    while (!ended_) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            const auto format = static_cast<AVSampleFormat>(frame_->format);
            if (out_.rate == 0) {
                out_.rate = static_cast<std::uint32_t>(frame_->sample_rate);
                out_.channels = static_cast<std::uint32_t>(frame_->ch_layout.nb_channels);
                switch (format) {
                    case AV_SAMPLE_FMT_S16:
                    case AV_SAMPLE_FMT_S16P:
                        out_.containerBytes = 2;
                        out_.bits = 16;
                        break;
                    case AV_SAMPLE_FMT_S32:
                    case AV_SAMPLE_FMT_S32P:
                        // A 20-bit stream gives 20 bits in 3 bytes. When the decoder reports no
                        // depth, all 32 bits are kept in 4 bytes.
                        out_.bits =
                            codec_->bits_per_raw_sample > 0 && codec_->bits_per_raw_sample <= 32
                                ? static_cast<std::uint32_t>(codec_->bits_per_raw_sample)
                                : 32;
                        out_.containerBytes = out_.bits <= 24 ? 3 : 4;
                        break;
                    case AV_SAMPLE_FMT_FLT:
                    case AV_SAMPLE_FMT_FLTP:
                        out_.containerBytes = 4;
                        out_.bits = 32;
                        out_.isFloat = true;
                        break;
                    default:
                        out_.rate = 0;
                        return false;
                }
                if (out_.rate == 0 || out_.channels == 0 || out_.channels > 64)
                    return false;
            }
            // A frame whose layout changed mid-stream cannot be carried.
            if (static_cast<std::uint32_t>(frame_->sample_rate) != out_.rate ||
                static_cast<std::uint32_t>(frame_->ch_layout.nb_channels) != out_.channels) {
                av_frame_unref(frame_);
                continue;
            }
            // A frame without a time follows directly on the block before it.
            std::uint64_t start = decodedEnd_;
            if (frame_->pts != AV_NOPTS_VALUE)
                start = ToSamples(frame_->pts);
            StorePending(*frame_, start);
            decodedEnd_ = start + pendingSamples_;
            av_frame_unref(frame_);
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            // The packet just sent did not decode.
            if (SilenceForLastPacket())
                return true;
            continue;
        }
        if (draining_) {
            ended_ = true;
            return false;
        }
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            // The end of the file, or damage: empty the decoder and stop there.
            draining_ = true;
            // The null packet starts draining: frames still held inside come out through the
            // receive call above until it reports the end.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        // Copied before the unref below, which resets the packet's fields. With neither time set
        // the value is negative, and SilenceForLastPacket declines it.
        const std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        const std::int64_t duration = packet_->duration;
        lastPacketPts_ = pts;
        lastPacketDuration_ = duration;
        const int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN) && SilenceForLastPacket())
            return true;
    }
    return false;
}

// A packet that does not decode keeps its place as silence, so what follows
// stays where it belongs.
bool CM4aDecoder::SilenceForLastPacket()
{
    if (out_.rate == 0 || lastPacketDuration_ <= 0 || lastPacketPts_ < 0)
        return false;
    // Both ends are converted, not the duration, so rounding does not add up from packet to
    // packet.
    const std::uint64_t start = ToSamples(lastPacketPts_);
    const std::uint64_t end = ToSamples(lastPacketPts_ + lastPacketDuration_);
    // Spent once used, so a packet that fails both on sending and on receiving is not replaced
    // twice.
    lastPacketDuration_ = 0;
    if (end <= start)
        return false;
    // A damaged packet may claim any duration; no frame of these codecs is
    // longer than the stream's frame size.
    const std::uint64_t longest =
        codec_->frame_size > 0 ? static_cast<std::uint64_t>(codec_->frame_size) : kLongestFrame;
    // A claim of 1000000 samples shrinks to 4096 when the codec's frame size is 4096, and to 16384
    // when it is unknown.
    const std::uint64_t samples = std::min(end - start, std::min(longest, kLongestFrame));
    StoreSilence(start, samples);
    decodedEnd_ = start + samples;
    return true;
}

// Positions and counts are in samples per channel, after the trim. Returns how many were written,
// 0 at or past the end, and -1 when the seek fails; a decode that ends early gives a short count.
std::int64_t CM4aDecoder::Read(std::uint64_t first, std::uint64_t count,
                               std::span<std::uint8_t> into)
{
    if (!IsOpen() || first >= trim_.total)
        return 0;
    count = std::min(count, trim_.total - first);
    const std::size_t frameBytes = std::size_t{out_.channels} * out_.containerBytes;
    // Whole sample frames only: 1000 bytes hold 166 frames of 24-bit stereo.
    count = std::min<std::uint64_t>(count, into.size() / frameBytes);
    // Reading on from where the last call stopped skips the seek and its preroll, and uses up what
    // is left in `pending_`.
    if (first != nextOutput_ && !Seek(first))
        return -1;
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t want = trim_.delay + first + done;
        const std::uint64_t pendingEnd = pendingStart_ + pendingSamples_;
        if (pendingSamples_ != 0 && want >= pendingStart_ && want < pendingEnd) {
            const std::uint64_t n = std::min(count - done, pendingEnd - want);
            std::memcpy(into.data() + done * frameBytes,
                        pending_.data() + (want - pendingStart_) * frameBytes, n * frameBytes);
            done += n;
            continue;
        }
        if (pendingSamples_ != 0 && pendingStart_ > want) {
            // A hole in the stream's timing: silence up to the next frame.
            const std::uint64_t n = std::min(count - done, pendingStart_ - want);
            std::memset(into.data() + done * frameBytes, 0, n * frameBytes);
            done += n;
            continue;
        }
        // Reached when the block is empty or ends at or before `want`, which is how the preroll
        // after a seek is thrown away.
        if (!DecodeNext())
            break;
    }
    // Counts what was delivered, not what was asked for, so the next read in sequence continues
    // without a gap.
    nextOutput_ = first + done;
    return static_cast<std::int64_t>(done);
}

}  // namespace velmar
