/*
 * Turns an Ogg Vorbis stream into interleaved float samples through libvorbisfile, giving the
 * position of each run it delivers. The library reads through static callbacks from a cursor kept
 * in the same heap object as its own state, so the addresses it holds stay valid until Close. Open
 * accepts only a seekable chain whose links agree in rate and channel count, and stores that
 * format for Decode, which needs it to lay out the samples. Decode and SeekTo refuse until Open
 * has succeeded.
 */
#include "lib/vorbis/VorbisFileDecoder.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <limits>

#include "lib/common/CByteCursor.h"
#include "lib/common/VorbisChannelOrder.h"
#include "lib/common/VorbisComment.h"

namespace velmar {

struct VorbisFileDecoder::Impl {
    explicit Impl(ByteSource& source) : cursor(source) {}
    ~Impl()
    {
        if (open)
            ov_clear(&file);
    }
    CByteCursor cursor;
    OggVorbis_File file{};
    // Set only after a successful open: the library clears its own state when opening fails, and
    // the destructor must not clear it a second time.
    bool open = false;
};

struct VorbisFileDecoder::Callbacks {
    static std::size_t Read(void* ptr, std::size_t size, std::size_t count, void* stream)
    {
        // Guards the division below against a zero size and the product against overflow.
        if (size == 0 || count > std::numeric_limits<std::size_t>::max() / size)
            return 0;
        // The library expects whole items as from fread, so the bytes read are divided by the item
        // size: 10 bytes of 4-byte items count as 2.
        return static_cast<CByteCursor*>(stream)->Read(ptr, size * count) / size;
    }
    static int Seek(void* stream, ogg_int64_t offset, int whence)
    {
        return static_cast<CByteCursor*>(stream)->Seek(offset, whence) ? 0 : -1;
    }
    static long Tell(void* stream)
    {
        return static_cast<long>(static_cast<CByteCursor*>(stream)->Tell());
    }
};

VorbisFileDecoder::VorbisFileDecoder() = default;

VorbisFileDecoder::~VorbisFileDecoder()
{
    Close();
}

void VorbisFileDecoder::Close()
{
    impl_.reset();
    channels_ = 0;
    rate_ = 0;
    total_ = 0;
    comments_.clear();
}

VorbisFileDecoder::Opened VorbisFileDecoder::Open(ByteSource& source)
{
    Close();
    impl_ = std::make_unique<Impl>(source);
    // The third entry, close, is null because the cursor belongs to Impl.
    const ov_callbacks callbacks = {&Callbacks::Read, &Callbacks::Seek, nullptr, &Callbacks::Tell};
    const int error = ov_open_callbacks(&impl_->cursor, &impl_->file, nullptr, 0, callbacks);
    if (error != 0) {
        // ov_open_callbacks has cleared what it built.
        impl_.reset();
        if (error == OV_EFAULT)
            return Opened::NoMemory;
        return error == OV_ENOTVORBIS || error == OV_EREAD ? Opened::NotFormat
                                                           : Opened::Unsupported;
    }
    impl_->open = true;
    OggVorbis_File* f = &impl_->file;
    const long links = ov_streams(f);
    const ogg_int64_t total = ov_pcm_total(f, -1);
    const vorbis_info* info = ov_info(f, 0);
    // Both the total and the links' formats are only known for a seekable stream. The info pointer
    // belongs to the open file, so it must not be used after Close.
    if (links < 1 || total < 0 || info == nullptr || info->channels < 1 || info->rate < 1 ||
        ov_seekable(f) == 0) {
        Close();
        return Opened::Unsupported;
    }
    // One track is one format: a chain whose links differ cannot be carried.
    for (long li = 1; li < links; ++li) {
        const vorbis_info* other = ov_info(f, static_cast<int>(li));
        // A 44100 Hz stereo link followed by a 48000 Hz stereo link is refused here, since
        // channels_ and rate_ hold for the whole file.
        if (other == nullptr || other->channels != info->channels || other->rate != info->rate) {
            Close();
            return Opened::Unsupported;
        }
    }
    channels_ = static_cast<std::uint32_t>(info->channels);
    rate_ = static_cast<std::uint32_t>(info->rate);
    total_ = static_cast<std::uint64_t>(total);
    if (const vorbis_comment* vc = ov_comment(f, 0)) {
        for (int i = 0; i < vc->comments; ++i) {
            if (vc->user_comments[i] != nullptr && vc->comment_lengths[i] >= 0)
                AddVorbisComment(
                    {vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i])},
                    comments_);
        }
    }
    return Opened::Ok;
}

std::size_t VorbisFileDecoder::Decode(std::span<float> into, std::uint64_t& position)
{
    if (!impl_ || channels_ == 0)
        return 0;
    // Room is counted per channel here: 8192 floats of stereo take 4096 samples.
    const int room = static_cast<int>(
        std::min<std::size_t>(into.size() / channels_, std::numeric_limits<int>::max()));
    if (room == 0)
        return 0;
    OggVorbis_File* f = &impl_->file;
    for (;;) {
        float** planes = nullptr;
        int link = -1;
        const long got = ov_read_float(f, &planes, room, &link);
        if (got == OV_HOLE) {
            continue;
        }
        // Where the library stands after the samples tells where they began,
        // also after a hole it stepped over.
        const ogg_int64_t after = ov_pcm_tell(f);
        // Errors other than a hole are reported as the end, too.
        if (got <= 0 || planes == nullptr || after < got)
            return 0;
        const std::size_t n = static_cast<std::size_t>(got);
        const std::array<std::uint8_t, 8> order = VorbisToWavOrder(channels_);
        for (std::size_t s = 0; s < n; ++s) {
            // The library gives one plane per channel, in its own memory and in Vorbis order.
            // Output slot c takes plane order[c]; in stereo, sample 3 of slot 1 lands at index 7.
            for (std::uint32_t c = 0; c < channels_; ++c)
                into[s * channels_ + c] = planes[order[c]][s];
        }
        position = static_cast<std::uint64_t>(after - got);
        return n;
    }
}

bool VorbisFileDecoder::SeekTo(std::uint64_t sample)
{
    if (!impl_ || sample > static_cast<std::uint64_t>(std::numeric_limits<ogg_int64_t>::max()))
        return false;
    // No pre-roll is needed: ov_pcm_seek lands on the exact sample. The check above keeps the cast
    // from turning negative.
    return ov_pcm_seek(&impl_->file, static_cast<ogg_int64_t>(sample)) == 0;
}

}  // namespace velmar
