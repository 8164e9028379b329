/*
 * Turns an Ogg Opus stream into interleaved float samples through libopusfile, giving the position
 * of each run it delivers. The library pulls its bytes through static callbacks from a cursor that
 * sits beside the library handle in one heap object, so the two share a lifetime. Open takes the
 * channel count, the total and the comments from that handle; Decode and SeekTo then work on it
 * and refuse when there is none. Close, or another Open, drops the handle and all that was read
 * from it.
 */
#include "lib/opus/OpusFileDecoder.h"

#include <opus/opusfile.h>

#include <limits>

#include "lib/common/CByteCursor.h"
#include "lib/common/VorbisChannelOrder.h"
#include "lib/common/VorbisComment.h"

namespace velmar {

struct OpusFileDecoder::Impl {
    explicit Impl(ByteSource& source) : cursor(source) {}
    // The body runs before the cursor member is destroyed, so the library is freed while the
    // stream it points to still exists. The handle is null when opening failed.
    ~Impl()
    {
        if (file != nullptr)
            op_free(file);
    }
    CByteCursor cursor;
    OggOpusFile* file = nullptr;
};

struct OpusFileDecoder::Callbacks {
    static int Read(void* stream, unsigned char* ptr, int bytes)
    {
        if (bytes <= 0)
            return 0;
        return static_cast<int>(
            static_cast<CByteCursor*>(stream)->Read(ptr, static_cast<std::size_t>(bytes)));
    }
    static int Seek(void* stream, opus_int64 offset, int whence)
    {
        return static_cast<CByteCursor*>(stream)->Seek(offset, whence) ? 0 : -1;
    }
    static opus_int64 Tell(void* stream)
    {
        return static_cast<opus_int64>(static_cast<CByteCursor*>(stream)->Tell());
    }
};

OpusFileDecoder::OpusFileDecoder() = default;

OpusFileDecoder::~OpusFileDecoder()
{
    Close();
}

void OpusFileDecoder::Close()
{
    impl_.reset();
    channels_ = 0;
    mixToStereo_ = false;
    total_ = 0;
    comments_.clear();
}

OpusFileDecoder::Opened OpusFileDecoder::Open(ByteSource& source)
{
    Close();
    impl_ = std::make_unique<Impl>(source);
    // The close callback stays null: the cursor belongs to Impl, and op_free must not end it.
    static const OpusFileCallbacks callbacks = {&Callbacks::Read, &Callbacks::Seek,
                                                &Callbacks::Tell, nullptr};
    int error = 0;
    impl_->file = op_open_callbacks(&impl_->cursor, &callbacks, nullptr, 0, &error);
    if (impl_->file == nullptr) {
        impl_.reset();
        if (error == OP_EFAULT)
            return Opened::NoMemory;
        // A stream that starts as Opus but whose headers or timestamps lie
        // is Opus all the same: refused as such, not offered elsewhere.
        return error == OP_ENOTFORMAT || error == OP_EREAD ? Opened::NotFormat
                                                           : Opened::Unsupported;
    }
    OggOpusFile* f = impl_->file;
    const int links = op_link_count(f);
    // Link -1 asks for the length of the whole chain; a negative answer is an error code, refused
    // below.
    const ogg_int64_t total = op_pcm_total(f, -1);
    if (links < 1 || total < 0) {
        Close();
        return Opened::Unsupported;
    }
    const int first = op_channel_count(f, 0);
    // Links of 2 and 6 channels set the flag and give 2 channels; links of 6 and 6 leave it clear
    // and give 6.
    for (int li = 1; li < links; ++li)
        mixToStereo_ = mixToStereo_ || op_channel_count(f, li) != first;
    channels_ = mixToStereo_ ? 2 : static_cast<std::uint32_t>(first);
    total_ = static_cast<std::uint64_t>(total);
    if (const OpusTags* tags = op_tags(f, 0)) {
        for (int i = 0; i < tags->comments; ++i) {
            if (tags->user_comments[i] != nullptr && tags->comment_lengths[i] >= 0)
                AddVorbisComment(
                    {tags->user_comments[i], static_cast<std::size_t>(tags->comment_lengths[i])},
                    comments_);
        }
    }
    return Opened::Ok;
}

std::size_t OpusFileDecoder::Decode(std::span<float> into, std::uint64_t& position)
{
    // A whole packet must fit: stereo needs 5760 x 2 = 11520 floats. A smaller buffer gives 0, the
    // same answer as the end.
    if (!impl_ || into.size() < kMaxPacketSamples * channels_)
        return 0;
    OggOpusFile* f = impl_->file;
    // The library counts room in floats over all channels, as an int, so a huge buffer is capped.
    const int room =
        static_cast<int>(std::min<std::size_t>(into.size(), std::numeric_limits<int>::max() / 2));
    for (;;) {
        const int got = mixToStereo_ ? op_read_float_stereo(f, into.data(), room)
                                     : op_read_float(f, into.data(), room, nullptr);
        if (got == OP_HOLE) {
            continue;
        }
        // Where the library stands after the samples tells where they began,
        // also after a hole it stepped over.
        const ogg_int64_t after = op_pcm_tell(f);
        // Errors other than a hole end the stream like a plain 0. With 960 samples read and the
        // library at 48960, the run began at 48000.
        if (got <= 0 || after < got)
            return 0;
        position = static_cast<std::uint64_t>(after - got);
        if (!mixToStereo_)
            ReorderVorbisFrames(into.data(), static_cast<std::size_t>(got), channels_);
        return static_cast<std::size_t>(got);
    }
}

bool OpusFileDecoder::SeekTo(std::uint64_t sample)
{
    if (!impl_ || sample > static_cast<std::uint64_t>(std::numeric_limits<ogg_int64_t>::max()))
        return false;
    // Sample 100000 seeks to 52000; samples up to 48000 seek to 0, as the unsigned subtraction
    // would wrap.
    const std::uint64_t from = sample > kSeekPreRoll ? sample - kSeekPreRoll : 0;
    return op_pcm_seek(impl_->file, static_cast<ogg_int64_t>(from)) == 0;
}

}  // namespace velmar
