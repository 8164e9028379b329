/*
 * Holds the state shared by PCM readers and turns a set frame range into a buffer of bytes. An
 * open clears the old state, attaches a file or a memory image, then lets the derived class
 * prepare and parse; a layout that cannot be played closes everything again. After that SetRange
 * chooses the frames, and ReadRange clips them, has ReadFrames fill the buffer and records where
 * the data ended. The buffer stays marked as held until ReleaseData.
 */
#include "plugins/common/CPcmReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

namespace velmar {

CPcmReader::~CPcmReader()
{
    // Forget is not called here because the derived part is already gone; a derived class with
    // something to drop does it in its own destructor.
    ClearState();
}

void CPcmReader::ClearState()
{
    ReleaseData();
    data_.reset();
    capacity_ = 0;
    file_.Close();
    path_.clear();
    open_ = false;
    memBase_ = nullptr;
    sourceSize_ = 0;
    layout_ = PcmLayout{};
    totalFrames_ = 0;
    claimedFrames_ = 0;
    damage_ = PluginDamage{};
    silenced_.clear();
    for (PluginTagText& tag : tags_)
        tag.Clear();
    metadata_.clear();
    rangeFirst_ = 0;
    // Last before first is the empty range, so a read before SetRange delivers nothing.
    rangeLast_ = -1;
}

std::uint64_t CPcmReader::DeliveredBytes() const
{
    const std::uint64_t align = layout_.BlockAlign();
    // Dividing first keeps the product from wrapping; align is 0 while nothing is open, which
    // gives 0 bytes.
    if (align != 0 && totalFrames_ > std::numeric_limits<std::uint64_t>::max() / align)
        return std::numeric_limits<std::uint64_t>::max();
    return totalFrames_ * align;
}

void CPcmReader::DescribeFormat(WAVEFORMATEX& format) const
{
    // The 18-byte record has no room for an extensible header's valid bits or
    // channel mask; the WAV source folds such headers into these same tags.
    format.wFormatTag = layout_.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format.nChannels = layout_.channels;
    format.nSamplesPerSec = layout_.rate;
    format.nBlockAlign = static_cast<std::uint16_t>(layout_.BlockAlign());
    format.nAvgBytesPerSec = layout_.BlockAlign() * layout_.rate;
    format.wBitsPerSample = static_cast<std::uint16_t>(layout_.containerBytes * 8);
}

PluginDamage CPcmReader::Damage() const
{
    PluginDamage damage = damage_;
    damage.totalFrames = std::max(claimedFrames_, totalFrames_);
    return damage;
}

void CPcmReader::NoteSilenced(std::uint64_t first, std::uint64_t frames)
{
    if (frames == 0)
        return;
    // Frames read again after a seek are counted once: the stretches seen
    // are kept disjoint, and only what none of them covers is added.
    const std::uint64_t last = first + frames;
    std::uint64_t begin = first;
    std::uint64_t end = last;
    std::uint64_t covered = 0;
    auto it = silenced_.upper_bound(begin);
    // The stretch before may reach into this one. With 100 to 200 known, noting 150 to 250 steps
    // back to it, finds 50 frames covered, stores 100 to 250 and counts 50 more.
    if (it != silenced_.begin() && std::prev(it)->second >= begin)
        --it;
    while (it != silenced_.end() && it->first <= end) {
        const std::uint64_t from = std::max(it->first, first);
        const std::uint64_t to = std::min(it->second, last);
        covered += to > from ? to - from : 0;
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        it = silenced_.erase(it);
    }
    silenced_[begin] = end;
    damage_.firstDamaged = std::min(damage_.firstDamaged, first);
    damage_.silencedFrames += frames - std::min<std::uint64_t>(covered, frames);
}

void CPcmReader::Close()
{
    Forget();
    ClearState();
}

std::int32_t CPcmReader::ParseOpened()
{
    // ReadAt gives nothing while this is false, so it must be set before Parse reads the header.
    open_ = true;
    bool ok = false;
    try {
        if (!Prepare()) {
            Close();
            return kPluginCannotOpen;
        }
        ok = Parse();
    } catch (const std::bad_alloc&) {
        Close();
        return kPluginNoMemory;
    }
    const std::uint32_t align = layout_.BlockAlign();
    if (!ok || layout_.channels == 0 || layout_.channels > kMaxChannels ||
        !PlayablePcmRate(layout_.rate) || align == 0) {
        Close();
        return kPluginFailed;
    }
    return kPluginOk;
}

std::int32_t CPcmReader::OpenFile(const char16_t* path)
{
    Close();
    // Regular files only, opened so that a FIFO cannot stall the open.
    if (!file_.Open(path))
        return kPluginCannotOpen;
    sourceSize_ = file_.Size();
    path_ = path;
    return ParseOpened();
}

std::int32_t CPcmReader::OpenMemory(const void* image, std::int64_t size)
{
    Close();
    // The image is not copied and must stay valid until the close. CPluginFrame turns away null
    // and sizes below 1; a negative size would become huge in the cast.
    memBase_ = static_cast<const std::uint8_t*>(image);
    sourceSize_ = static_cast<std::uint64_t>(size);
    return ParseOpened();
}

std::size_t CPcmReader::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    if (!open_ || offset >= sourceSize_ || into.empty())
        return 0;
    // The subtraction cannot wrap, as offset is below the size: 64 bytes asked at 990 of 1000 give
    // 10.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), sourceSize_ - offset));
    if (memBase_ != nullptr) {
        std::memcpy(into.data(), memBase_ + offset, want);
        return want;
    }
    const std::int64_t got = file_.ReadAt(offset, into.first(want));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void CPcmReader::SetRange(std::int32_t first, std::int32_t last)
{
    rangeFirst_ = first;
    rangeLast_ = last;
}

std::int32_t CPcmReader::ReadRange(std::uint8_t** buffer, std::int32_t* bytes)
{
    *buffer = nullptr;
    *bytes = 0;
    if (!open_)
        return kPluginFailed;
    const auto first = static_cast<std::uint64_t>(rangeFirst_);
    // A range past the end delivers what there is, possibly nothing.
    if (rangeLast_ < rangeFirst_ || first >= totalFrames_)
        return kPluginOk;
    const std::uint64_t last = std::min<std::uint64_t>(rangeLast_, totalFrames_ - 1);
    const std::uint64_t count = last - first + 1;
    const std::uint64_t align = layout_.BlockAlign();
    // The byte count is returned as a signed 32-bit number, so with 4-byte frames at most
    // 536870911 of them fit.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) / align)
        return kPluginFailed;
    const std::uint64_t outBytes = count * align;
    if (outBytes > capacity_) {
        // The old buffer goes first, so the two never exist at once, and capacity 0 makes the read
        // after a failed allocation try again.
        data_.reset();
        capacity_ = 0;
        data_.reset(new (std::nothrow) std::uint8_t[outBytes]);
        if (!data_)
            return kPluginNoMemory;
        capacity_ = static_cast<std::size_t>(outBytes);
    }
    std::uint64_t frames = 0;
    try {
        frames = std::min(ReadFrames(first, count, data_.get()), count);
    } catch (const std::bad_alloc&) {
        return kPluginNoMemory;
    }
    // Fewer frames than the length promised: the file ends early (cut
    // before the open, or while it plays).
    if (damage_.endedAt == kPluginNoFrame) {
        // A full read can also meet the end: 700 to 799 of 800 frames, with 1000 claimed, sets
        // 800.
        if (frames < count)
            damage_.endedAt = first + frames;
        else if (first + frames == totalFrames_ && claimedFrames_ > totalFrames_)
            damage_.endedAt = totalFrames_;
    }
    // Nothing is held in this case, so the caller may read again without a release.
    if (frames == 0)
        return kPluginOk;
    held_ = true;
    *buffer = data_.get();
    *bytes = static_cast<std::int32_t>(frames * align);
    return kPluginOk;
}

void CPcmReader::ReleaseData()
{
    // The memory is kept for the next read; only the mark goes.
    held_ = false;
}

}  // namespace velmar
