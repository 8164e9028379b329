/*
 * Holds one opened source and serialises the calls on it, so one thread can read while another
 * opens or sets ranges. Open makes the source, opens it and reads its first track; only then is it
 * kept and its format, track and range remembered. ByteCount works from these remembered values,
 * not from the source. Without a source, reads and range changes answer WrongState and the flags
 * are 0.
 */
#include "toolkit/CMusicDataAnalyze.h"

#include <algorithm>

#include "sources/MusicDataFactory.h"

namespace velmar {

CMusicDataAnalyze::~CMusicDataAnalyze()
{
    std::lock_guard guard(lock_);
    source_.reset();
}

SourceResult CMusicDataAnalyze::Open(const std::shared_ptr<CPluginCtrl>& plugins, std::int32_t kind,
                                     const std::u16string& path, bool gapless, double thresholdDb)
{
    std::lock_guard guard(lock_);
    // The old source goes before the new one is made. If the open then fails, the holder has no
    // source, while Format and Track still answer with what the last successful open learnt.
    source_.reset();
    std::unique_ptr<CMusicData> source;
    if (kind < kSourceCdda || kind > kSourcePlugin)
        return SourceResult::BadArgument;
    SourceResult result = CreateSourceForKind(kind, plugins, path, &source);
    if (result != SourceResult::Ok || !source)
        return result != SourceResult::Ok ? result : SourceResult::BadArgument;
    OpenParams params;
    params.path = path;
    params.gapless = gapless ? 1 : 0;
    params.gaplessThresholdDb = thresholdDb;
    result = source->Open(params);
    if (result != SourceResult::Ok)
        return result;
    TrackInfo track;
    result = source->GetTrackInfo(0, &track);
    if (result != SourceResult::Ok)
        return result;
    source_ = std::move(source);
    // Taken while lock_ is held; code that needs both locks must keep this order, or two threads
    // could block each other.
    std::lock_guard facts(factsLock_);
    track_ = track;
    if (track_.path.empty())
        track_.path = path;
    CopyWaveFormat(format_, track.format);
    start_ = track.startFrame;
    end_ = track.endFrame;
    offset_ = 0;
    return SourceResult::Ok;
}

SourceResult CMusicDataAnalyze::SetSlotRange(std::uint32_t offset, std::uint32_t start,
                                             std::uint32_t end)
{
    std::lock_guard guard(lock_);
    if (!source_)
        return SourceResult::WrongState;
    const SourceResult result = source_->SetPlayRange(start, end, offset);
    // The range is remembered only when the source has accepted it, so that ByteCount keeps
    // matching what will be read.
    if (result == SourceResult::Ok) {
        start_ = start;
        end_ = end;
        offset_ = offset;
    }
    return result;
}

SourceResult CMusicDataAnalyze::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    std::lock_guard guard(lock_);
    *buffer = nullptr;
    *bytes = 0;
    if (!source_)
        return SourceResult::WrongState;
    const SourceResult result = source_->ReadBlock(buffer, bytes);
    if (result == SourceResult::Ok && (*buffer == nullptr || *bytes == 0)) {
        // A success of zero bytes can still come with a buffer, which has to go back to the source
        // before the pointer is dropped.
        if (*buffer != nullptr)
            source_->FreeBuffer(*buffer);
        *buffer = nullptr;
        *bytes = 0;
        return SourceResult::EndOfData;
    }
    return result;
}

bool CMusicDataAnalyze::GetDamage(TrackDamage* damage)
{
    std::lock_guard guard(lock_);
    return source_ && source_->GetDamage(damage);
}

// A buffer must come back before the next Open, because it is handed to the source held at that
// moment.
void CMusicDataAnalyze::FreeBuffer(void* buffer)
{
    std::lock_guard guard(lock_);
    if (source_ && buffer != nullptr)
        source_->FreeBuffer(buffer);
}

// Scales the track's data size by the share of frames left. With dataSize 1764000, length 441000,
// start 0, end 440999 and offset 220500, 220500 frames remain, which gives 882000 bytes.
std::uint64_t CMusicDataAnalyze::ByteCount()
{
    std::lock_guard guard(lock_);
    // A range that starts past its end holds nothing.
    const std::int64_t frames = static_cast<std::int64_t>(end_) - start_ - offset_ + 1;
    if (frames <= 0)
        return 0;
    const std::uint64_t length = std::max<std::uint32_t>(track_.length, 1);
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(track_.dataSize) * static_cast<std::uint64_t>(frames) / length;
    // Rounds down to whole sample frames: with a block align of 4, 1003 bytes become 1000. The
    // lower bound of 1 avoids a division by zero.
    const std::uint64_t align = std::max<std::uint16_t>(format_.nBlockAlign, 1);
    return bytes / align * align;
}

std::int32_t CMusicDataAnalyze::GetJoinFlag()
{
    std::lock_guard guard(lock_);
    std::int32_t flag = 0;
    if (source_)
        source_->GetJoinFlag(&flag);
    return flag;
}

std::int32_t CMusicDataAnalyze::GetDsdFlag()
{
    std::lock_guard guard(lock_);
    std::int32_t flag = 0;
    if (source_)
        source_->GetDsdFlag(&flag);
    return flag;
}

WAVEFORMATEX CMusicDataAnalyze::Format()
{
    std::lock_guard facts(factsLock_);
    return format_;
}

TrackInfo CMusicDataAnalyze::Track()
{
    std::lock_guard facts(factsLock_);
    return track_;
}

}  // namespace velmar
