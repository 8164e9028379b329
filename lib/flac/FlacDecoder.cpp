/*
 * Decodes native FLAC by letting libFLAC pull bytes and push results through static callbacks that
 * share one Impl. Open checks the signature, then runs libFLAC through the metadata blocks, which
 * fill the stream info and comments. After that each Decode steps libFLAC until the write callback
 * has passed a frame to the listener, which Decode notices by a changed frame count. Seeking and
 * rewinding move the same read position that the read callback advances. Decode, SeekTo and Rewind
 * fail unless an Open succeeded and no Close followed.
 */
#include "lib/flac/FlacDecoder.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace velmar {

// The callbacks' client data. The decoder is owned and deleted by Close; source and listener are
// borrowed from Open's caller and must outlive their use here.
struct FlacDecoder::Impl {
    FLAC__StreamDecoder* decoder = nullptr;
    FlacByteSource* source = nullptr;
    FlacFrameListener* listener = nullptr;
    FlacDecoder* owner = nullptr;
    // Offset of the next byte to read. Decode also watches it to tell progress from a stall.
    std::uint64_t position = 0;
    std::uint64_t frames = 0;
    // True only until Open has succeeded. Rewind passes the metadata blocks again, and without
    // this flag every comment would be appended a second time.
    bool takeMetadata = true;
};

namespace {

// Changes only the bytes a to z, so UTF-8 sequences and other bytes pass through as they are.
std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

// libFLAC's callbacks, each with the decoder's Impl as client data.
struct FlacDecoder::Callbacks {
    static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              std::size_t* bytes, void* data)
    {
        auto* impl = static_cast<Impl*>(data);
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        const std::size_t got = impl->source->ReadAt(impl->position, std::span(buffer, *bytes));
        impl->position += got;
        *bytes = got;
        // A short read still counts as data; only a read of nothing ends the stream, so a source
        // error that yields 0 bytes also looks like the end.
        return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                        : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus Seek(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                              void* data)
    {
        auto* impl = static_cast<Impl*>(data);
        // An offset equal to the size is accepted: it is the end position, where the next read
        // gets nothing.
        if (offset > impl->source->Size())
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        impl->position = offset;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                              void* data)
    {
        *offset = static_cast<Impl*>(data)->position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                  void* data)
    {
        *length = static_cast<Impl*>(data)->source->Size();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool Eof(const FLAC__StreamDecoder*, void* data)
    {
        auto* impl = static_cast<Impl*>(data);
        return impl->position >= impl->source->Size();
    }

    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data)
    {
        auto* impl = static_cast<Impl*>(data);
        FlacFrame out;
        // A header may number frames instead of samples; the number is then scaled by the block
        // size, so frame 3 with 4096 samples begins at 12288.
        out.firstSample =
            frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                ? frame->header.number.sample_number
                : std::uint64_t{frame->header.number.frame_number} * frame->header.blocksize;
        out.samples = frame->header.blocksize;
        out.channels = frame->header.channels;
        out.bitsPerSample = frame->header.bits_per_sample;
        out.rate = frame->header.sample_rate;
        // These are libFLAC's own buffers, not copies: a listener must copy what it wants to keep
        // before OnFrame returns.
        out.planes = buffer;
        ++impl->frames;
        impl->listener->OnFrame(out);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
    {
        auto* impl = static_cast<Impl*>(data);
        if (!impl->takeMetadata)
            return;
        FlacDecoder& owner = *impl->owner;
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
            const auto& s = block->data.stream_info;
            owner.info_.rate = s.sample_rate;
            owner.info_.channels = s.channels;
            owner.info_.bitsPerSample = s.bits_per_sample;
            owner.info_.totalSamples = s.total_samples;
        } else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const auto& vc = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
                if (owner.comments_.size() >= kMaxComments)
                    break;
                const auto& entry = vc.comments[i];
                if (entry.entry == nullptr)
                    continue;
                const std::string_view text(reinterpret_cast<const char*>(entry.entry),
                                            entry.length);
                const std::size_t eq = text.find('=');
                // Entries without "=" or with an empty name are dropped. Only the first "="
                // splits, so "title=A=B" gives TITLE and "A=B".
                if (eq == std::string_view::npos || eq == 0)
                    continue;
                owner.comments_.emplace_back(UpperAscii(std::string(text.substr(0, eq))),
                                             std::string(text.substr(eq + 1)));
            }
        }
    }

    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        auto* impl = static_cast<Impl*>(data);
        if (impl->listener != nullptr)
            impl->listener->OnDecodeError();
    }
};

FlacDecoder::FlacDecoder() : impl_(std::make_unique<Impl>())
{
    // The metadata callback writes info_ and comments_ through this pointer. It stays valid
    // because the class cannot be copied.
    impl_->owner = this;
}

FlacDecoder::~FlacDecoder()
{
    Close();
}

// Returns the object to its freshly built state and may be called when nothing is open. The
// decoder goes first, while the source and listener its callbacks use are still set.
void FlacDecoder::Close()
{
    if (impl_->decoder != nullptr) {
        FLAC__stream_decoder_delete(impl_->decoder);
        impl_->decoder = nullptr;
    }
    impl_->source = nullptr;
    impl_->listener = nullptr;
    impl_->position = 0;
    impl_->frames = 0;
    impl_->takeMetadata = true;
    info_ = FlacStreamInfo{};
    comments_.clear();
}

// Starts from a full Close, so a second Open replaces the first, and a failed one leaves no stream
// info or comments behind.
bool FlacDecoder::Open(FlacByteSource& source, FlacFrameListener& listener)
{
    Close();
    // Only a native stream, possibly behind an ID3v2 tag: anything else is
    // refused before libFLAC would search the whole file for a frame sync.
    std::array<std::uint8_t, 4> magic{};
    if (source.ReadAt(0, magic) != magic.size() ||
        (std::memcmp(magic.data(), "fLaC", 4) != 0 && std::memcmp(magic.data(), "ID3", 3) != 0))
        return false;
    impl_->decoder = FLAC__stream_decoder_new();
    if (impl_->decoder == nullptr)
        return false;
    impl_->source = &source;
    impl_->listener = &listener;
    FLAC__stream_decoder_set_md5_checking(impl_->decoder, false);
    // libFLAC reports only STREAMINFO unless asked for more, and it takes such settings only
    // before the init call.
    FLAC__stream_decoder_set_metadata_respond(impl_->decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    const auto status = FLAC__stream_decoder_init_stream(
        impl_->decoder, &Callbacks::Read, &Callbacks::Seek, &Callbacks::Tell, &Callbacks::Length,
        &Callbacks::Eof, &Callbacks::Write, &Callbacks::Metadata, &Callbacks::Error, impl_.get());
    // Close has zeroed info_, so a rate or channel count of 0 here also catches a stream whose
    // STREAMINFO never arrived.
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(impl_->decoder) || info_.rate == 0 ||
        info_.channels == 0) {
        Close();
        return false;
    }
    impl_->takeMetadata = false;
    return true;
}

FlacDecoder::Step FlacDecoder::Decode()
{
    if (impl_->decoder == nullptr)
        return Step::Failed;
    // libFLAC consumes input on every step that yields no frame; the bound
    // only guards against a step that neither reads nor ends.
    std::uint64_t lastPosition = impl_->position;
    int stalled = 0;
    for (;;) {
        const std::uint64_t before = impl_->frames;
        const bool ok = FLAC__stream_decoder_process_single(impl_->decoder);
        // Tested before the state, because a step that delivered a frame must be reported as such
        // even if the decoder has also reached its end; the next call then returns End.
        if (impl_->frames != before)
            return Step::Frame;
        const auto state = FLAC__stream_decoder_get_state(impl_->decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
            return Step::End;
        if (!ok || state == FLAC__STREAM_DECODER_ABORTED ||
            state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR ||
            state == FLAC__STREAM_DECODER_SEEK_ERROR)
            return Step::Failed;
        // libFLAC reads ahead into its own buffer, so some steps without a read are normal. Any
        // movement of the position restarts the count, and the 1001st still step in a row gives
        // up.
        if (impl_->position == lastPosition) {
            if (++stalled > 1000)
                return Step::Failed;
        } else {
            lastPosition = impl_->position;
            stalled = 0;
        }
    }
}

// On success libFLAC has already handed the listener the frame that starts at the target, from
// inside this call. Decode takes its frame count afresh on entry, so it reports only the frames
// after that one.
bool FlacDecoder::SeekTo(std::uint64_t sample)
{
    if (impl_->decoder == nullptr)
        return false;
    if (FLAC__stream_decoder_seek_absolute(impl_->decoder, sample))
        return true;
    // libFLAC will not decode on from a seek error until it is flushed. The read position stays
    // where the failed search left it; Rewind gives a known place again.
    if (FLAC__stream_decoder_get_state(impl_->decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush(impl_->decoder);
    return false;
}

// The reset seeks the source to 0 and makes libFLAC expect metadata again, so the blocks must be
// passed once more before the first frame. The stream info and comments from Open are kept.
bool FlacDecoder::Rewind()
{
    if (impl_->decoder == nullptr)
        return false;
    if (!FLAC__stream_decoder_reset(impl_->decoder))
        return false;
    return FLAC__stream_decoder_process_until_end_of_metadata(impl_->decoder);
}

}  // namespace velmar
