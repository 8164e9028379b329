/*
 * Lists the audio tracks of a disc and reads their raw sectors block by block through a transport
 * object. Open fetches the table of contents and keeps its audio entries, whose start and end
 * sectors a caller can pass to SetPlayRange. That call touches no drive: it only sets the cursor
 * current_ and the last sector, and each ReadBlock moves the cursor on. A failed command closes
 * the transport, and the next Open or ReadBlock opens it again for the stored drive path.
 */
#include "sources/CMusicDataCDDA.h"

#include <algorithm>
#include <array>

#include "platform/CSgIoCdrom.h"
#include "platform/TextFormat.h"

namespace velmar {

CMusicDataCDDA::CMusicDataCDDA() : CMusicDataCDDA(std::make_unique<CSgIoCdrom>()) {}

CMusicDataCDDA::CMusicDataCDDA(std::unique_ptr<ICdromTransport> transport)
    : transport_(std::move(transport))
{
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = 2;
    format_.nSamplesPerSec = 44100;
    format_.nAvgBytesPerSec = 176400;
    // Two channels of 2 bytes make 4 bytes per sample frame, and 44100 * 4 gives the 176400 bytes
    // per second above.
    format_.nBlockAlign = 4;
    format_.wBitsPerSample = 16;
    format_.cbSize = 0;
}

CMusicDataCDDA::~CMusicDataCDDA()
{
    if (transport_) {
        const std::lock_guard lock(DriveLock());
        transport_->Close();
    }
}

std::mutex& CMusicDataCDDA::DriveLock()
{
    static std::mutex lock;
    return lock;
}

// Called with the drive lock held.
bool CMusicDataCDDA::OpenDevice()
{
    if (transport_->IsOpen())
        return true;
    return transport_->Open(drive_);
}

SourceResult CMusicDataCDDA::Open(const OpenParams& params)
{
    // Cleared before any check, so a failed Open leaves no tracks of an earlier disc.
    tracks_.clear();
    rangeStart_ = rangeEnd_ = current_ = 0;
    if (!transport_ || params.path.empty())
        return SourceResult::CannotOpen;

    const std::lock_guard lock(DriveLock());
    // Compared before drive_ is overwritten; afterwards OpenDevice would keep using the old
    // drive's handle.
    if (params.path != drive_)
        transport_->Close();  // a handle of another drive
    drive_ = params.path;
    if (!OpenDevice())
        return SourceResult::CannotOpen;
    alignas(16) std::array<std::uint8_t, kCdTocBytes> toc{};
    const std::uint32_t got = transport_->ReadCommand(ReadTocCommand(), toc);
    if (got == 0) {
        transport_->Close();
        return SourceResult::CannotOpen;
    }
    const std::vector<CdTrackEntry> all =
        ParseCdToc(std::span(toc).first(std::min<std::size_t>(got, toc.size())));
    // Data tracks are not listed; the audio tracks keep their disc numbers.
    std::copy_if(all.begin(), all.end(), std::back_inserter(tracks_),
                 [](const CdTrackEntry& e) { return !e.data; });
    // The speed is set again whenever ReadBlock has to reopen the device.
    transport_->SetReadSpeed(kReadSpeedKBps);
    return SourceResult::Ok;
}

SourceResult CMusicDataCDDA::GetTrackCount(std::int32_t* count)
{
    if (count == nullptr)
        return SourceResult::BadArgument;
    *count = static_cast<std::int32_t>(tracks_.size());
    return SourceResult::Ok;
}

SourceResult CMusicDataCDDA::GetTrackInfo(std::int32_t index, TrackInfo* info)
{
    if (info == nullptr || index < 0 || static_cast<std::size_t>(index) >= tracks_.size())
        return SourceResult::BadArgument;
    const CdTrackEntry& entry = tracks_[static_cast<std::size_t>(index)];
    info->path = drive_;
    info->fileName = drive_;
    info->sourceKind = kSourceCdda;
    info->typeName = u"CD-DA";
    info->dataSize = entry.length * kCdSectorBytes;
    // The index counts audio tracks only: if track 1 is data, index 0 shows "CD Track 02".
    info->title = FormatText(u"CD Track %02d", {entry.number});
    info->artist.clear();
    info->format = format_;
    info->length = entry.length;
    info->startFrame = entry.start;
    info->endFrame = entry.end;
    return SourceResult::Ok;
}

SourceResult CMusicDataCDDA::SetPlayRange(std::uint32_t start, std::uint32_t end,
                                          std::uint32_t offset)
{
    // Added in 64 bits so that a large offset cannot wrap. With start 1000, end 1999 and offset
    // 5000, 6000 lies past the end and reading begins at 1998.
    std::uint64_t first = std::uint64_t{start} + offset;
    // Pulled back to the sector before the end; a range ending at 0 starts at 0.
    if (first >= end)
        first = end == 0 ? 0 : end - 1;
    rangeStart_ = current_ = static_cast<std::uint32_t>(first);
    rangeEnd_ = end;
    return SourceResult::Ok;
}

SourceResult CMusicDataCDDA::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    if (buffer == nullptr || bytes == nullptr)
        return SourceResult::BadArgument;
    *buffer = nullptr;
    *bytes = 0;
    if (!transport_ || current_ > rangeEnd_)
        return SourceResult::EndOfData;
    // The end is inclusive, hence the + 1: sectors 1998 to 1999 leave 2. Each call uses the
    // current cursor, so the value shrinks as the loop below advances.
    const auto remaining = [this] { return std::uint64_t{rangeEnd_} - current_ + 1; };
    const auto sectors =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining(), kCdSectorsPerBlock));

    // Held until the whole block is read, so another CD source waits that long.
    const std::lock_guard lock(DriveLock());
    if (!transport_->IsOpen()) {
        if (drive_.empty() || !transport_->Open(drive_))
            return SourceResult::CannotOpen;
        transport_->SetReadSpeed(kReadSpeedKBps);
    }
    const std::uint32_t total = sectors * kCdSectorBytes;
    auto* block = static_cast<std::uint8_t*>(AllocBuffer(total));
    if (block == nullptr)
        return SourceResult::NoMemory;
    const std::uint32_t blockStart = current_;
    std::uint32_t done = 0;
    while (done < total) {
        const auto count =
            static_cast<std::uint8_t>(std::min<std::uint64_t>(remaining(), kCdMaxSectorsPerRead));
        const std::uint32_t want = count * kCdSectorBytes;
        if (transport_->ReadCommand(ReadCdCommand(current_, count),
                                    std::span(block + done, want)) == 0) {
            // A fresh handle for the next read, which starts the lost block again.
            transport_->Close();
            FreeBuffer(block);
            // Sectors already read for this block are dropped too: a block begun at 3000 that
            // fails at 3020 starts over at 3000.
            current_ = blockStart;
            return SourceResult::ReadFailed;
        }
        done += want;
        current_ += count;
    }
    *buffer = block;
    *bytes = total;
    return SourceResult::Ok;
}

}  // namespace velmar
