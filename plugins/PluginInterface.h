#pragma once

// The boundary between the player and its file-reader plug-ins. Host and
// plug-ins include this one header, so both agree on slot order, records,
// codes and the interface identifier.

#include <cstdint>
#include <map>
#include <string>

#include "core/DsdBytes.h"
#include "core/WaveFormat.h"

namespace velmar {

// Result codes of every plug-in operation.
inline constexpr std::int32_t kPluginOk = 0;
inline constexpr std::int32_t kPluginFailed = -1;       // copy, read or seek; wrong sequence
inline constexpr std::int32_t kPluginBadArgument = -2;  // null, size too small, bad range or mode
inline constexpr std::int32_t kPluginCannotOpen = -3;   // the file cannot be opened
inline constexpr std::int32_t kPluginNoMemory = -4;     // a buffer cannot be had
inline constexpr std::int32_t kPluginNotInitialised = -5;  // before Init, or identifier refused
inline constexpr std::int32_t kPluginTooLarge = -6;        // data size does not fit 32 bits

// Handed to Init; a plug-in accepts only the identifier it was built with.
struct PluginInterfaceId {
    std::uint32_t words[4];
};
static_assert(sizeof(PluginInterfaceId) == 16);

inline constexpr PluginInterfaceId kPluginInterfaceId = {
    {0x564C4D52u, 0x50504931u, 0x8D2E47B3u, 0x1F6CA905u}};

constexpr bool SameInterfaceId(const PluginInterfaceId& a, const PluginInterfaceId& b)
{
    return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] &&
           a.words[3] == b.words[3];
}

// Encoding codes of tag texts: the text-encoding byte of ID3v2 text frames.
inline constexpr std::uint8_t kEncSystem = 0;
inline constexpr std::uint8_t kEncUtf16Bom = 1;
inline constexpr std::uint8_t kEncUtf16Be = 2;
inline constexpr std::uint8_t kEncUtf8 = 3;

// Output modes for SetOutputMode.
inline constexpr std::int32_t kOutputDsdOverPcm = 0;  // 16 DSD bits in a 24-bit word with marker
inline constexpr std::int32_t kOutputNative = 1;      // 32 DSD bits per word

using PluginMetadata = std::map<std::string, std::string>;

// Operations in slot order; the destructor occupies the last slot.
class CPlayerPluginIF {
public:
    virtual std::int32_t Init(const PluginInterfaceId* id) = 0;
    virtual std::int32_t GetPluginName(char16_t* buffer, std::int32_t size) = 0;
    virtual std::int32_t GetExtension(char16_t* buffer, std::int32_t size) = 0;
    virtual std::int32_t GetVersion(char16_t* buffer, std::int32_t size) = 0;
    virtual std::int32_t OpenFile(const char16_t* path) = 0;
    virtual std::int32_t OpenMemory(const void* image, std::int64_t size) = 0;
    virtual std::int32_t GetTotalSamples(std::int32_t* samples) = 0;
    virtual std::int32_t GetDataSize(std::uint32_t* bytes) = 0;
    virtual std::int32_t SetRange(std::int32_t first, std::int32_t last) = 0;
    virtual std::int32_t GetTags(std::uint8_t* title, std::int32_t titleSize,
                                 std::uint8_t* titleEncoding, std::uint8_t* artist,
                                 std::int32_t artistSize, std::uint8_t* artistEncoding) = 0;
    virtual std::int32_t GetFormat(WAVEFORMATEX* format) = 0;
    virtual std::int32_t ReadData(std::uint8_t** buffer, std::int32_t* bytes) = 0;
    virtual std::int32_t ReleaseData() = 0;
    virtual std::int32_t IsMultiInstance(std::int32_t* flag) = 0;
    virtual std::int32_t GetBlockSamples(std::int32_t* samples) = 0;
    virtual std::int32_t IsDsd(std::int32_t* flag) = 0;
    virtual std::int32_t SetOutputMode(std::int32_t mode) = 0;
    virtual std::int32_t GetMetadata(const PluginMetadata** table) = 0;
    virtual ~CPlayerPluginIF() = default;
};

// What reading met, for the host to tell the user: asked through the
// optional export ppi_GetDamage after a range was read (a module without it
// reports nothing). Positions and lengths in delivered sample frames from the
// start of the file; kPluginNoFrame where nothing happened.
inline constexpr std::uint64_t kPluginNoFrame = ~std::uint64_t{0};
struct PluginDamage {
    std::uint64_t totalFrames = 0;                   // the length the file claims
    std::uint64_t firstDamaged = kPluginNoFrame;     // the first frame replaced by silence
    std::uint64_t silencedFrames = 0;                // all frames replaced by silence
    std::uint64_t endedAt = kPluginNoFrame;          // the data stopped short of the claim here
    std::uint64_t formatChangedAt = kPluginNoFrame;  // the stream changed format; reading stopped
    std::uint64_t longerThanClaimed = 0;             // 1: data goes on past the claimed length
};
static_assert(sizeof(PluginDamage) == 48);

using PluginMakeInstanceFn = CPlayerPluginIF* (*)();
using PluginReleaseInstanceFn = void (*)(CPlayerPluginIF*);

inline constexpr const char* kPluginMakeInstanceName = "ppi_MakeInstance";
inline constexpr const char* kPluginReleaseInstanceName = "ppi_ReleaseInstance";
inline constexpr const char* kPluginGetDamageName = "ppi_GetDamage";
using PluginGetDamageFn = std::int32_t (*)(CPlayerPluginIF*, PluginDamage*);

}  // namespace velmar

#define VELMAR_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The two exports of every plug-in module.
VELMAR_PLUGIN_EXPORT velmar::CPlayerPluginIF* ppi_MakeInstance();
VELMAR_PLUGIN_EXPORT void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance);
// The optional third: what reading an instance of this module met so far.
VELMAR_PLUGIN_EXPORT std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance,
                                                velmar::PluginDamage* damage);
