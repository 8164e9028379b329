#pragma once

#include <cstdint>
#include <string>

#include "core/TrackInfo.h"
#include "core/WaveFormat.h"

namespace velmar {

// Result codes of every source operation.
inline constexpr std::int32_t kMdOk = 0;
inline constexpr std::int32_t kMdErrBadArgument = -1000;  // or operation not offered
inline constexpr std::int32_t kMdErrWrongState = -1001;   // no source open, sequence refused
inline constexpr std::int32_t kMdErrOpen = -1100;         // file or device cannot be opened
inline constexpr std::int32_t kMdErrFormat = -1101;       // damaged or not the expected format
inline constexpr std::int32_t kMdErrNoMemory = -1102;     // no data buffer
inline constexpr std::int32_t kMdErrRead = -1103;         // reading the audio data failed
inline constexpr std::int32_t kMdErrTooLarge = -1104;     // 4 GiB or more, length beyond 32 bits
inline constexpr std::int32_t kMdEndOfData = -1200;       // the range is exhausted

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
class CMusicData {
public:
    virtual ~CMusicData();

    // nullptr for sources that are never offered in a file dialog.
    virtual const SourceTypeInfo* GetTypeInfo() { return nullptr; }
    virtual std::int32_t Open(const OpenParams& params);
    virtual std::int32_t GetTrackCount(std::int32_t* count);
    // kMdErrBadArgument for an index outside 0 .. count - 1; info is then untouched.
    virtual std::int32_t GetTrackInfo(std::int32_t index, TrackInfo* info);
    // start and end (inclusive) of the track, offset from start to begin reading at.
    virtual std::int32_t SetPlayRange(std::uint32_t start, std::uint32_t end, std::uint32_t offset);
    // A new buffer from AllocBuffer holding the next block (at most about one
    // second); kMdEndOfData with nullptr and 0 bytes at the end of the range.
    // The caller gives the buffer back with FreeBuffer of this source.
    virtual std::int32_t ReadBlock(void** buffer, std::uint32_t* bytes);
    // Page allocation: page-aligned, zero-filled, nullptr for 0 bytes or when
    // memory cannot be had. Not overridden by any source. The last block given
    // back is kept for the next one of about its size: a block a second would
    // otherwise cost a fresh mapping and, at its release, a TLB flush on every
    // core the player's threads run on.
    virtual void* AllocBuffer(std::uint32_t bytes);
    // Releases an AllocBuffer block; false for nullptr or a block not from AllocBuffer.
    virtual bool FreeBuffer(void* buffer);
    // 0 for PCM data, nonzero for DSD.
    virtual std::int32_t GetDsdFlag(std::int32_t* flag);
    virtual std::int32_t SetDsdMode(std::int32_t mode);
    // 1 when the source may be read while another one plays (gapless joins).
    virtual std::int32_t GetJoinFlag(std::int32_t* flag);

protected:
    CMusicData() = default;
    CMusicData(const CMusicData&) = delete;
    CMusicData& operator=(const CMusicData&) = delete;

private:
    void* spare_ = nullptr;  // a block given back, for the next AllocBuffer
};

}  // namespace velmar
