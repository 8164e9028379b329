/*
 * Holds a PCM and a DSD reader for one file extension and lets dsdActive_ choose which of them
 * answers. OpenEither clears that flag, tries the PCM reader, and goes on to the DSD reader only
 * when the result is neither kPluginOk nor kPluginCannotOpen. Most other calls simply forward by
 * the flag, while Close and SetOutput reach both readers.
 */
#include "plugins/wavpack/CWavPackEitherReader.h"

#include <cstring>
#include <limits>
#include <new>

namespace velmar {

namespace {

// One reader's open as the frame makes it: out of memory closes that reader
// and answers kPluginNoMemory, so the other reader still gets its turn.
template <class Reader, class Open>
std::int32_t OpenGuarded(Reader& reader, Open& open)
{
    try {
        return open(reader);
    } catch (const std::bad_alloc&) {
        // The exception may have left the open half done, so the reader is closed before the other
        // one is tried.
        reader.Close();
        return kPluginNoMemory;
    }
}

}  // namespace

bool CWavPackEitherReader::DsdHoldsData() const
{
    // A successful open is not proof enough, since the DSD reader's header parsing returns no
    // result and just leaves the data empty for other files. The format is zeroed first so that a
    // rate left unset reads as 0. The total must fit 32 bits because SetRange takes its sample
    // numbers as int32_t.
    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    dsd_->DescribeFormat(format);
    const std::uint64_t total = dsd_->TotalSamples();
    return format.nSamplesPerSec != 0 && dsd_->IsOpen() && total > 0 &&
           total <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

template <class Open>
std::int32_t CWavPackEitherReader::OpenEither(Open open)
{
    dsdActive_ = false;
    const std::int32_t pcm = OpenGuarded(*pcm_, open);
    if (pcm == kPluginOk || pcm == kPluginCannotOpen)
        return pcm;
    if (OpenGuarded(*dsd_, open) == kPluginOk && DsdHoldsData()) {
        dsdActive_ = true;
        return kPluginOk;
    }
    // The PCM reader's code is the one reported, even if the DSD attempt failed for a different
    // reason, such as lack of memory.
    return pcm;
}

std::int32_t CWavPackEitherReader::OpenFile(const char16_t* path)
{
    // The generic lambda lets one OpenEither call the same method on two unrelated reader types.
    return OpenEither([path](auto& reader) { return reader.OpenFile(path); });
}

std::int32_t CWavPackEitherReader::OpenMemory(const void* image, std::int64_t size)
{
    return OpenEither([image, size](auto& reader) { return reader.OpenMemory(image, size); });
}

void CWavPackEitherReader::Close()
{
    // Closing only the active reader would not do: a DSD open that succeeded without finding data
    // leaves dsdActive_ false.
    pcm_->Close();
    dsd_->Close();
    dsdActive_ = false;
}

std::uint64_t CWavPackEitherReader::TotalSamples() const
{
    return dsdActive_ ? dsd_->TotalSamples() : pcm_->TotalSamples();
}

std::uint64_t CWavPackEitherReader::DeliveredBytes() const
{
    return dsdActive_ ? dsd_->DeliveredBytes() : pcm_->DeliveredBytes();
}

void CWavPackEitherReader::DescribeFormat(WAVEFORMATEX& format) const
{
    if (dsdActive_)
        dsd_->DescribeFormat(format);
    else
        pcm_->DescribeFormat(format);
}

std::int32_t CWavPackEitherReader::BlockSamples() const
{
    return dsdActive_ ? dsd_->BlockSamples() : pcm_->BlockSamples();
}

void CWavPackEitherReader::SetOutput(bool native)
{
    // Which reader will play is not known until a file is opened, so a mode set earlier has to
    // reach both.
    pcm_->SetOutput(native);
    dsd_->SetOutput(native);
}

void CWavPackEitherReader::SetRange(std::int32_t first, std::int32_t last)
{
    if (dsdActive_)
        dsd_->SetRange(first, last);
    else
        pcm_->SetRange(first, last);
}

std::int32_t CWavPackEitherReader::ReadRange(std::uint8_t** buffer, std::int32_t* bytes)
{
    return dsdActive_ ? dsd_->ReadRange(buffer, bytes) : pcm_->ReadRange(buffer, bytes);
}

bool CWavPackEitherReader::HoldsData() const
{
    return dsdActive_ ? dsd_->HoldsData() : pcm_->HoldsData();
}

void CWavPackEitherReader::ReleaseData()
{
    if (dsdActive_)
        dsd_->ReleaseData();
    else
        pcm_->ReleaseData();
}

const PluginTagText& CWavPackEitherReader::Tag(PluginTagIndex index) const
{
    return dsdActive_ ? dsd_->Tag(index) : pcm_->Tag(index);
}

const PluginMetadata* CWavPackEitherReader::Metadata() const
{
    return dsdActive_ ? dsd_->Metadata() : pcm_->Metadata();
}

PluginDamage CWavPackEitherReader::Damage() const
{
    return dsdActive_ ? dsd_->Damage() : pcm_->Damage();
}

}  // namespace velmar
