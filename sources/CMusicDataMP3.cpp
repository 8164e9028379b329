/*
 * Plays an MP3 file as a single PCM track. CMusicDataMP3 only forwards to CMusicDataMP3Impl, which
 * holds a decoder, the track record and the play range. Open checks the file and fills the record,
 * SetPlayRange notes a range in CD frames (75 to the second), and each ReadBlock makes the pending
 * seek, decodes up to a second and hands out a fresh buffer. Open does not reset the range, so
 * SetPlayRange has to come between Open and the first read. A stream that runs dry early is noted
 * while reading and reported by GetDamage.
 */
#include "sources/CMusicDataMP3.h"

#include <algorithm>

#include "core/EngineStrings.h"
#include "platform/CReadFile.h"
#include "sources/CMp3Decoder.h"
#include "sources/Mp3FrameHeader.h"
#include "sources/Mp3Gapless.h"

namespace velmar {

// The state behind CMusicDataMP3.
class CMusicDataMP3Impl {
public:
    // typeInfo_.name points into typeName_, so that string must not change once this has run.
    explicit CMusicDataMP3Impl(CMusicDataMP3* owner) : owner_(owner)
    {
        info_.sourceKind = kSourceMp3;
        info_.typeName = u"MP3";
        typeName_ = EngineString(kStrMp3File);
        typeInfo_.name = typeName_.c_str();
        typeInfo_.extensions = u"mp3";
    }

    SourceResult Open(const OpenParams& params);
    SourceResult GetTrackInfo(std::int32_t index, TrackInfo* info) const;
    SourceResult SetPlayRange(std::uint32_t start, std::uint32_t end, std::uint32_t offset);
    SourceResult ReadBlock(void** buffer, std::uint32_t* bytes);
    bool GetDamage(TrackDamage* damage) const;

    SourceTypeInfo typeInfo_;

private:
    std::u16string typeName_;
    // Not owned: the outer object holds this one and lends its AllocBuffer and FreeBuffer.
    CMusicDataMP3* owner_;
    TrackInfo info_;
    // Null until an Open succeeds; SetPlayRange and ReadBlock answer CannotOpen without it.
    std::unique_ptr<CMp3Decoder> decoder_;
    std::uint32_t start_ = 0;
    // Inclusive: ReadBlock plays this CD frame to its end.
    std::uint32_t end_ = 0;
    std::uint32_t offset_ = 0;
    bool seekPending_ = false;
    bool firstBlock_ = true;  // the next block starts a range
    // The sample where the stream ran out before its length (a cut file).
    std::uint64_t endedAt_ = TrackDamage::kNone;
};

// The old decoder goes first and the new one is stored only after the last check, so a failed Open
// leaves none behind and reading is refused.
SourceResult CMusicDataMP3Impl::Open(const OpenParams& params)
{
    // The caller's threshold counts only with gapless on; otherwise a fixed -96 dB is handed to
    // the decoder.
    const double threshold = params.gapless != 0 ? params.gaplessThresholdDb : -96.0;
    decoder_.reset();
    seekPending_ = false;
    firstBlock_ = true;
    endedAt_ = TrackDamage::kNone;
    auto decoder = std::make_unique<CMp3Decoder>();
    if (!decoder->Open(params.path, threshold)) {
        // A file that opens but holds no MP3 stream is broken, as in the other formats.
        CReadFile probe;
        return probe.Open(params.path) ? SourceResult::BadFormat : SourceResult::CannotOpen;
    }

    const std::uint64_t total = decoder->TotalSamples();
    const std::uint16_t channels = Mp3Channels(decoder->FirstHeader());
    const std::uint16_t bytesPerSample = decoder->BytesPerSample();
    const std::uint32_t rate = Mp3SampleRate(decoder->FirstHeader());
    // Computed in 64 bits because dataSize has only 32. With 4-byte sample frames, 1,073,741,824
    // samples make exactly 2^32 bytes and are refused.
    const std::uint64_t size = std::uint64_t{bytesPerSample} * channels * total;
    if (size >= (std::uint64_t{1} << 32) || size == 0xFFFFFFFFu)
        return SourceResult::TooLarge;

    WAVEFORMATEX& format = info_.format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = rate * bytesPerSample * channels;
    format.nBlockAlign = static_cast<std::uint16_t>(channels * bytesPerSample);
    format.wBitsPerSample = static_cast<std::uint16_t>(8 * bytesPerSample);
    format.cbSize = 0;
    info_.dataSize = static_cast<std::uint32_t>(size);
    info_.length = Mp3LengthFrames(total, rate);
    info_.startFrame = 0;
    // The end frame is inclusive: a length of 300 gives 299. An empty track gives 0 instead of
    // wrapping below zero.
    info_.endFrame = info_.length > 0 ? info_.length - 1 : 0;
    info_.title = decoder->Title();
    info_.artist = decoder->Artist();
    info_.album = decoder->Album();
    info_.trackNumber = decoder->TrackNumber();
    decoder_ = std::move(decoder);
    return SourceResult::Ok;
}

SourceResult CMusicDataMP3Impl::GetTrackInfo(std::int32_t index, TrackInfo* info) const
{
    if (index != 0 || info == nullptr)
        return SourceResult::BadArgument;
    FillTrackInfo(*info, info_);
    info->album = info_.album;
    info->trackNumber = info_.trackNumber;
    return SourceResult::Ok;
}

// Only notes the range; the seek waits for the next ReadBlock. Nothing is checked here: a range
// that starts past its end shows up there as EndOfData.
SourceResult CMusicDataMP3Impl::SetPlayRange(std::uint32_t start, std::uint32_t end,
                                             std::uint32_t offset)
{
    if (!decoder_)
        return SourceResult::CannotOpen;
    start_ = start;
    end_ = end;
    offset_ = offset;
    seekPending_ = true;
    firstBlock_ = true;
    return SourceResult::Ok;
}

SourceResult CMusicDataMP3Impl::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    if (buffer == nullptr || bytes == nullptr)
        return SourceResult::BadArgument;
    *buffer = nullptr;
    *bytes = 0;
    if (!decoder_)
        return SourceResult::CannotOpen;
    const std::int64_t rate = decoder_->Rate();
    if (seekPending_) {
        // Multiplying before dividing keeps rates that 75 does not divide exact: at 32000 Hz,
        // frame 3 is sample 1280, where 3 times a rounded 426 would give 1278.
        const std::uint64_t target = (std::uint64_t{start_} + offset_) * rate / 75;
        // Stays pending on failure: nothing is read from a wrong place.
        if (!decoder_->Seek(target))
            return SourceResult::CannotOpen;
        seekPending_ = false;
    }
    const auto position = static_cast<std::int64_t>(decoder_->Position());
    // The first sample after the range. It is rounded just as a start is, so a track ending at
    // frame 299 stops on the very sample where one starting at frame 300 begins, with no gap or
    // overlap.
    const std::int64_t rangeEnd = (std::int64_t{end_} + 1) * rate / 75;
    const auto total = static_cast<std::int64_t>(decoder_->TotalSamples());
    // The first block of a range is only a part of a second, so it is ready sooner; the following
    // ones ask for a full second.
    const std::int64_t wanted =
        firstBlock_ ? std::max<std::int64_t>(rate / kFirstBlockPart, 1) : rate;
    firstBlock_ = false;
    // Signed on purpose: a position already past the range or the stream gives a negative count,
    // which ends the data below.
    const std::int64_t n = std::min({wanted, rangeEnd - position, total - position});
    if (n <= 0)
        return SourceResult::EndOfData;
    const std::uint32_t blockAlign = decoder_->BlockAlign();
    const auto want = static_cast<std::uint32_t>(n) * blockAlign;
    void* block = owner_->AllocBuffer(want);
    if (block == nullptr)
        return SourceResult::NoMemory;
    const auto got = decoder_->Decode({static_cast<std::uint8_t*>(block), want});
    if (!got) {
        owner_->FreeBuffer(block);
        return SourceResult::ReadFailed;
    }
    // Decode counts sample frames, not bytes. Only the first shortfall is kept, and it outlasts
    // later seeks until the next Open.
    if (*got < static_cast<std::uint64_t>(n) && endedAt_ == TrackDamage::kNone)
        endedAt_ = static_cast<std::uint64_t>(position) + *got;
    if (*got == 0) {
        owner_->FreeBuffer(block);
        return SourceResult::EndOfData;
    }
    *buffer = block;
    *bytes = static_cast<std::uint32_t>(*got) * blockAlign;
    return SourceResult::Ok;
}

bool CMusicDataMP3Impl::GetDamage(TrackDamage* damage) const
{
    // A length counted from the frames of a file without gapless data can
    // exceed what decodes by the decoder's delay: only a shortfall beyond
    // two frames is a file that ends early.
    constexpr std::uint64_t kSlack = 2 * 1152;
    // With 1,000,000 samples, an end at 997,695 is reported and one at 997,696 is not. When the
    // answer is false, *damage stays untouched.
    if (damage == nullptr || !decoder_ || endedAt_ == TrackDamage::kNone ||
        endedAt_ + kSlack >= decoder_->TotalSamples())
        return false;
    damage->rate = static_cast<std::uint32_t>(decoder_->Rate());
    damage->totalFrames = decoder_->TotalSamples();
    damage->endedAt = endedAt_;
    return true;
}

bool CMusicDataMP3::GetDamage(TrackDamage* damage)
{
    return impl_->GetDamage(damage);
}

CMusicDataMP3::CMusicDataMP3() : impl_(std::make_unique<CMusicDataMP3Impl>(this)) {}

// Defined here because the header only declares CMusicDataMP3Impl, and unique_ptr needs the
// complete type to delete it.
CMusicDataMP3::~CMusicDataMP3() = default;

const SourceTypeInfo* CMusicDataMP3::GetTypeInfo()
{
    // The pointer stays good only as long as this object lives.
    return &impl_->typeInfo_;
}

SourceResult CMusicDataMP3::Open(const OpenParams& params)
{
    return impl_->Open(params);
}

SourceResult CMusicDataMP3::GetTrackCount(std::int32_t* count)
{
    if (count == nullptr)
        return SourceResult::BadArgument;
    *count = 1;
    return SourceResult::Ok;
}

SourceResult CMusicDataMP3::GetTrackInfo(std::int32_t index, TrackInfo* info)
{
    return impl_->GetTrackInfo(index, info);
}

SourceResult CMusicDataMP3::SetPlayRange(std::uint32_t start, std::uint32_t end,
                                         std::uint32_t offset)
{
    return impl_->SetPlayRange(start, end, offset);
}

SourceResult CMusicDataMP3::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    return impl_->ReadBlock(buffer, bytes);
}

}  // namespace velmar
