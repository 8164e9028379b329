#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace velmar {

// The 18-byte audio format record, in the desktop's field order and packing.
// It crosses sources, the track list and the player byte for byte.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the format record is exactly 18 bytes");

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// What any device or converter takes; a header outside these describes
// nothing that can be played and is refused at open as a broken file.
inline constexpr std::uint16_t kMaxPlayableChannels = 8;
inline constexpr std::uint32_t kMinPcmRate = 1000;
inline constexpr std::uint32_t kMaxPcmRate = 1536000;
// DSD rates in one-bit samples a second: 64 times 44.1 kHz to 1024 times 48 kHz.
inline constexpr std::uint32_t kMinDsdRate = 64u * 44100u;
inline constexpr std::uint32_t kMaxDsdRate = 1024u * 48000u;

constexpr bool PlayablePcmRate(std::uint32_t rate)
{
    return rate >= kMinPcmRate && rate <= kMaxPcmRate;
}

constexpr bool PlayableDsdRate(std::uint32_t rate)
{
    return rate >= kMinDsdRate && rate <= kMaxDsdRate;
}

// Copies exactly 18 bytes, never the extension that may follow on disk.
inline void CopyWaveFormat(WAVEFORMATEX& to, const WAVEFORMATEX& from)
{
    std::memcpy(&to, &from, sizeof(WAVEFORMATEX));
}

inline bool SameWaveFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return std::memcmp(&a, &b, sizeof(WAVEFORMATEX)) == 0;
}

}  // namespace velmar
