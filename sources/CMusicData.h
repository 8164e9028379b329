#pragma once

#include <cstdint>
#include <string>

#include "core/SourceResult.h"
#include "core/TrackDamage.h"
#include "core/TrackInfo.h"
#include "core/WaveFormat.h"

namespace velmar {

// Display name of a source type and its extension list (no dots). Both texts
// belong to the source object and live as long as it does.
struct SourceTypeInfo {
    const char16_t* name = nullptr;
    const char16_t* extensions = nullptr;
};

// What Open needs to know.
struct OpenParams {
    std::u16string path;                // file path; for a CD track the drive letter first
    std::uint8_t gapless = 0;           // "MP3 Gapless Playback", 0 or 1
    double gaplessThresholdDb = -96.0;  // "Gapless Threshold", MP3 only, while gapless is 1
};

// One kind of input behind one interface. All positions and lengths are CD
// frames (1/75 s). Callers serialise the calls on one object; a source takes
// no lock of its own. The operations keep this order.
// The first block after an open or a new range holds this part of the usual
// second: the device can start on it while the rest is read.
inline constexpr std::uint32_t kFirstBlockPart = 8;

class CMusicData {
public:
    virtual ~CMusicData();

    // nullptr for sources that are never offered in a file dialog.
    virtual const SourceTypeInfo* GetTypeInfo() { return nullptr; }
    virtual SourceResult Open(const OpenParams& params);
    virtual SourceResult GetTrackCount(std::int32_t* count);
    // SourceResult::BadArgument for an index outside 0 .. count - 1; info is then untouched.
    virtual SourceResult GetTrackInfo(std::int32_t index, TrackInfo* info);
    // start and end (inclusive) of the track, offset from start to begin reading at.
    virtual SourceResult SetPlayRange(std::uint32_t start, std::uint32_t end, std::uint32_t offset);
    // A new buffer from AllocBuffer holding the next block (at most about one
    // second, the first block of a range about kFirstBlockPart of that);
    // SourceResult::EndOfData with nullptr and 0 bytes at the end of the range.
    // The caller gives the buffer back with FreeBuffer of this source.
    virtual SourceResult ReadBlock(void** buffer, std::uint32_t* bytes);
    // Page allocation: page-aligned, zero-filled, nullptr for 0 bytes or when
    // memory cannot be had. Not overridden by any source. The last block given
    // back is kept for the next one of about its size: a block a second would
    // otherwise cost a fresh mapping and, at its release, a TLB flush on every
    // core the player's threads run on.
    virtual void* AllocBuffer(std::uint32_t bytes);
    // Releases an AllocBuffer block; false for nullptr or a block not from AllocBuffer.
    virtual bool FreeBuffer(void* buffer);
    // 0 for PCM data, nonzero for DSD.
    virtual SourceResult GetDsdFlag(std::int32_t* flag);
    virtual SourceResult SetDsdMode(std::int32_t mode);
    // 1 when the source may be read while another one plays (gapless joins).
    virtual SourceResult GetJoinFlag(std::int32_t* flag);
    // What reading met up to where it has come (damage, an early end); false
    // when nothing, or the source cannot tell.
    virtual bool GetDamage(TrackDamage* damage);
    // The file a failed Open failed on where that is not the one opened (the
    // audio file of a cue sheet); empty otherwise.
    virtual std::u16string FailedPath() const;

protected:
    CMusicData() = default;
    CMusicData(const CMusicData&) = delete;
    CMusicData& operator=(const CMusicData&) = delete;

private:
    void* spare_ = nullptr;  // a block given back, for the next AllocBuffer
};

}  // namespace velmar
