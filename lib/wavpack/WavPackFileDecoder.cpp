/*
 * Unpacks a WavPack file, with its correction file if given, into interleaved 32-bit words through
 * libwavpack. The library reads through a table of static callbacks from one or two cursors that
 * are owned next to its context and outlive it. Open checks the signature, has OpenContext build
 * the context, then stores the format and tags. Decode and SeekTo work on that context, and SeekTo
 * may replace it with a fresh one by calling OpenContext again, so no context pointer may be kept
 * across a seek.
 */
#include "lib/wavpack/WavPackFileDecoder.h"

#include <wavpack/wavpack.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "lib/common/CByteCursor.h"

namespace velmar {

struct WavPackFileDecoder::Impl {
    Impl(ByteSource& source, ByteSource* correction) : main(source)
    {
        if (correction != nullptr)
            extra.emplace(*correction);
    }
    // The context goes first, as closing it still calls back into the cursors, which are destroyed
    // after this body.
    ~Impl()
    {
        if (context != nullptr)
            WavpackCloseFile(context);
    }
    CByteCursor main;
    std::optional<CByteCursor> extra;
    WavpackContext* context = nullptr;
};

struct WavPackFileDecoder::Callbacks {
    static CByteCursor& Of(void* id) { return *static_cast<CByteCursor*>(id); }
    static int32_t Read(void* id, void* data, int32_t bytes)
    {
        return bytes <= 0
                   ? 0
                   : static_cast<int32_t>(Of(id).Read(data, static_cast<std::size_t>(bytes)));
    }
    // The files are only read, so nothing is ever written and Truncate below refuses.
    static int32_t Write(void*, void*, int32_t) { return 0; }
    static int64_t Position(void* id) { return static_cast<int64_t>(Of(id).Tell()); }
    static int SetAbsolute(void* id, int64_t position)
    {
        return Of(id).Seek(position, SEEK_SET) ? 0 : -1;
    }
    static int SetRelative(void* id, int64_t delta, int mode)
    {
        return Of(id).Seek(delta, mode) ? 0 : -1;
    }
    // The byte was read from here: stepping back one position gives it again.
    static int PushBack(void* id, int c) { return Of(id).Seek(-1, SEEK_CUR) ? c : EOF; }
    static int64_t Length(void* id) { return static_cast<int64_t>(Of(id).Size()); }
    static int CanSeek(void*) { return 1; }
    static int Truncate(void*) { return -1; }
    // Closing a context must leave the cursors alone: Impl owns them, and OpenContext uses the
    // same ones again for the next context.
    static int Close(void*) { return 0; }
};

WavPackFileDecoder::WavPackFileDecoder() = default;

WavPackFileDecoder::~WavPackFileDecoder()
{
    Close();
}

void WavPackFileDecoder::Close()
{
    impl_.reset();
    channels_ = 0;
    rate_ = 0;
    bytesPerSample_ = 0;
    isFloat_ = false;
    isDsd_ = false;
    lossless_ = false;
    usesCorrection_ = false;
    total_ = 0;
    tags_.clear();
}

WavPackFileDecoder::Opened WavPackFileDecoder::Open(ByteSource& source, ByteSource* correction)
{
    Close();
    // A WavPack file starts with a block ("wvpk"); anything else is another format.
    std::uint8_t magic[4] = {};
    // Read straight from the source, before a cursor exists. A file shorter than four bytes is
    // another format as well.
    if (source.ReadAt(0, magic) != 4 || magic[0] != 'w' || magic[1] != 'v' || magic[2] != 'p' ||
        magic[3] != 'k')
        return Opened::NotFormat;
    impl_ = std::make_unique<Impl>(source, correction);
    // The signature has matched by now, so a failure means a WavPack file that cannot be played,
    // not another format.
    if (!OpenContext()) {
        impl_.reset();
        return Opened::Unsupported;
    }
    WavpackContext* wpc = impl_->context;
    const int mode = WavpackGetMode(wpc);
    const int bytes = WavpackGetBytesPerSample(wpc);
    const int channels = WavpackGetNumChannels(wpc);
    const std::int64_t total = WavpackGetNumSamples64(wpc);
    const std::uint32_t rate = WavpackGetSampleRate(wpc);
    isFloat_ = (mode & MODE_FLOAT) != 0;
    // DSD comes as bytes of eight one-bit samples, at an eighth of its bit rate.
    isDsd_ = (WavpackGetQualifyMode(wpc) & QMODE_DSD_AUDIO) != 0;
    // A stream of unknown length cannot be told to the player.
    if ((!isDsd_ && (bytes < 1 || bytes > 4 || (isFloat_ && bytes != 4))) || channels < 1 ||
        rate == 0 || total < 0) {
        Close();
        return Opened::Unsupported;
    }
    channels_ = static_cast<std::uint32_t>(channels);
    rate_ = rate;
    // One byte holds eight one-bit samples: a bit rate of 2822400 comes as 352800 bytes a second
    // per channel.
    bytesPerSample_ = isDsd_ ? 1 : static_cast<std::uint32_t>(bytes);
    lossless_ = (mode & MODE_LOSSLESS) != 0;
    usesCorrection_ = (mode & MODE_WVC) != 0;
    total_ = static_cast<std::uint64_t>(total);
    TakeTags();
    return Opened::Ok;
}

bool WavPackFileDecoder::OpenContext()
{
    // Static because the library keeps the pointer to this table for as long as the context lives.
    static WavpackStreamReader64 reader = {&Callbacks::Read,        &Callbacks::Write,
                                           &Callbacks::Position,    &Callbacks::SetAbsolute,
                                           &Callbacks::SetRelative, &Callbacks::PushBack,
                                           &Callbacks::Length,      &Callbacks::CanSeek,
                                           &Callbacks::Truncate,    &Callbacks::Close};
    if (impl_->context != nullptr)
        WavpackCloseFile(impl_->context);
    impl_->context = nullptr;
    // An earlier context may have left the cursors anywhere, and the library starts reading where
    // they stand.
    impl_->main.Seek(0, SEEK_SET);
    if (impl_->extra)
        impl_->extra->Seek(0, SEEK_SET);
    char error[128] = {};
    // Asks for the tags, floats scaled to +/-1.0 and DSD as raw bytes. The correction file is
    // announced only when there is a cursor for it.
    const int flags = OPEN_TAGS | OPEN_NORMALIZE | OPEN_DSD_NATIVE | (impl_->extra ? OPEN_WVC : 0);
    impl_->context = WavpackOpenFileInputEx64(
        &reader, &impl_->main, impl_->extra ? &*impl_->extra : nullptr, error, flags, 0);
    return impl_->context != nullptr;
}

void WavPackFileDecoder::TakeTags()
{
    WavpackContext* wpc = impl_->context;
    const int count = WavpackGetNumTagItems(wpc);
    std::string name;
    std::string value;
    for (int i = 0; i < count && i < 4096; ++i) {
        // Without a buffer the call only returns the length. A name of 5 characters then gets a
        // buffer of 6, for the closing NUL, and is cut back to 5.
        const int nameLength = WavpackGetTagItemIndexed(wpc, i, nullptr, 0);
        if (nameLength <= 0 || nameLength > 255)
            continue;
        name.assign(static_cast<std::size_t>(nameLength) + 1, '\0');
        WavpackGetTagItemIndexed(wpc, i, name.data(), nameLength + 1);
        name.resize(static_cast<std::size_t>(nameLength));
        const int valueLength = WavpackGetTagItem(wpc, name.c_str(), nullptr, 0);
        // Empty and oversized values are skipped whole, not shortened.
        if (valueLength <= 0 || static_cast<std::size_t>(valueLength) > kMaxTagBytes)
            continue;
        value.assign(static_cast<std::size_t>(valueLength) + 1, '\0');
        WavpackGetTagItem(wpc, name.c_str(), value.data(), valueLength + 1);
        value.resize(static_cast<std::size_t>(valueLength));
        // Several values of one item are stored apart by NULs.
        std::size_t at = 0;
        while ((at = value.find('\0', at)) != std::string::npos) {
            value.replace(at, 1, "; ");
            // Steps past the two characters just put in: "a", NUL, "b" becomes "a; b", and the
            // search goes on at "b".
            at += 2;
        }
        tags_.emplace_back(name, value);
    }
}

std::size_t WavPackFileDecoder::Decode(std::span<std::int32_t> into, std::uint64_t& position)
{
    if (!impl_ || impl_->context == nullptr || channels_ == 0)
        return 0;
    // A buffer of 16384 words in stereo has room for 8192 samples per channel, which is capped to
    // 4096.
    const std::size_t room = std::min(into.size() / channels_, kMaxPacketSamples);
    if (room == 0)
        return 0;
    WavpackContext* wpc = impl_->context;
    // Must be asked before unpacking, which moves the index on past the samples delivered.
    const std::int64_t at = WavpackGetSampleIndex64(wpc);
    const std::uint32_t got =
        WavpackUnpackSamples(wpc, into.data(), static_cast<std::uint32_t>(room));
    if (got == 0 || at < 0)
        return 0;
    position = static_cast<std::uint64_t>(at);
    return got;
}

bool WavPackFileDecoder::SeekTo(std::uint64_t sample)
{
    if (!impl_ || impl_->context == nullptr ||
        sample > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    // Unlike the seek calls of the Ogg libraries, this one returns nonzero for success.
    if (WavpackSeekSample64(impl_->context, static_cast<std::int64_t>(sample)) != 0)
        return true;
    // A failed seek leaves the context unusable: a fresh one reads on from
    // the start, which lies before the target too.
    if (OpenContext())
        return true;
    // From here on Decode gives 0 and SeekTo false, while the format, total and tags keep their
    // values until Close.
    impl_.reset();
    return false;
}

std::uint64_t WavPackFileDecoder::Errors() const
{
    if (!impl_)
        return 0;
    // The count belongs to the context, so it starts again when SeekTo has opened a fresh one.
    const int errors = WavpackGetNumErrors(impl_->context);
    return errors > 0 ? static_cast<std::uint64_t>(errors) : 0;
}

}  // namespace velmar
