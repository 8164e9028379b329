#pragma once
// The arithmetic that turns decoded samples into 32-bit device words: the
// sample reader, the DSD over PCM packing, the silence values and the channel
// mapping. No state beyond what the caller passes in.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/DsdBytes.h"
#include "core/SampleFormat.h"
#include "output/CDsdToPcmKernel.h"

namespace velmar {

static_assert(std::endian::native == std::endian::little,
              "device words are stored little-endian as they are");

// How a slot's words reach the device.
enum class WordMode : std::uint8_t {
    Pcm,         // PCM words (also used for PCM slots whatever the DSD transport)
    DsdOverPcm,  // each DSD word becomes two PCM words with markers
    DsdNative,   // DSD bytes as they are
    DsdToPcm,    // DSD converted to PCM words by the feeder
};

// The DSD transports as the settings number them.
inline constexpr int kTransportDsdOverPcm = 0;
inline constexpr int kTransportDsdNative = 1;
inline constexpr int kTransportDsdToPcm = 2;

// An unknown setting reads as the default transport.
constexpr int NormalisedTransport(int transport)
{
    return transport == kTransportDsdNative || transport == kTransportDsdToPcm
               ? transport
               : kTransportDsdOverPcm;
}

constexpr WordMode WordModeFor(bool dsdSlot, int transport)
{
    if (!dsdSlot)
        return WordMode::Pcm;
    switch (NormalisedTransport(transport)) {
        case kTransportDsdNative:
            return WordMode::DsdNative;
        case kTransportDsdToPcm:
            return WordMode::DsdToPcm;
        default:
            return WordMode::DsdOverPcm;
    }
}

// Device words per source frame.
constexpr std::uint32_t WordsPerFrame(WordMode mode)
{
    return mode == WordMode::DsdOverPcm ? 2u : 1u;
}

// Rate the device runs at for a slot of that source rate (for DSD the rate
// of its 32-bit words); 0 for DSD that cannot be converted.
constexpr double DeviceRateFor(double sourceRate, WordMode mode)
{
    switch (mode) {
        case WordMode::DsdToPcm:
            return CDsdToPcmKernel::PcmRateFor(sourceRate * 32);
        case WordMode::DsdNative:
            return sourceRate * 32;
        case WordMode::DsdOverPcm:
            return sourceRate * 2;
        default:
            return sourceRate;
    }
}

// The byte that fills device buffers and fresh chunks.
constexpr std::uint8_t SilenceByte(WordMode mode)
{
    return mode == WordMode::DsdNative ? kDsdIdleByte : 0;
}

// One DSD over PCM word: the marker in the top byte, two DSD bytes below it.
constexpr std::int32_t DopWord(bool secondMarker, std::uint8_t earlier, std::uint8_t later)
{
    const std::uint32_t marker = secondMarker ? kDopMarkerSecond : kDopMarkerFirst;
    return static_cast<std::int32_t>((marker << 24) | (std::uint32_t{earlier} << 16) |
                                     (std::uint32_t{later} << 8));
}

// The word delivered where there is no sample. For DSD over PCM the marker
// follows the running phase like any other word.
constexpr std::int32_t SilenceWord(WordMode mode, bool secondMarker = false)
{
    switch (mode) {
        case WordMode::DsdNative:
            return static_cast<std::int32_t>(kDsdIdleByte * 0x01010101u);
        case WordMode::DsdOverPcm:
            return DopWord(secondMarker, kDsdIdleByte, kDsdIdleByte);
        default:
            return 0;
    }
}

// Full scale maps to the largest magnitudes; NaN to silence.
constexpr std::int32_t FloatToDeviceWord(double value)
{
    if (value <= -1.0)
        return static_cast<std::int32_t>(0x80000001u);
    if (value >= 1.0)
        return 0x7FFFFFFF;
    if (!(value == value))
        return 0;
    return static_cast<std::int32_t>(value * 2147483647.0);
}

constexpr std::uint32_t LoadLe32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// One PCM device word (or a native DSD word) from the sample at p; the
// silence value for a code without a row.
inline std::int32_t ReadSampleWord(std::uint32_t code, const std::uint8_t* p,
                                   WordMode mode = WordMode::Pcm)
{
    switch (code) {
        case kSampleFormatPcm16:
            return static_cast<std::int32_t>(
                static_cast<std::uint32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8)) << 16);
        case kSampleFormatPcm24:
            return static_cast<std::int32_t>(
                (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16))
                << 8);
        case kSampleFormatPcm32:
            return static_cast<std::int32_t>(LoadLe32(p));
        case kSampleFormatFloat32: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return FloatToDeviceWord(f);
        }
        case kSampleFormatFloat64: {
            double d;
            std::memcpy(&d, p, sizeof d);
            return FloatToDeviceWord(d);
        }
        case kSampleFormatDsd32:
            if (mode == WordMode::DsdNative)
                return static_cast<std::int32_t>(LoadLe32(p));
            return SilenceWord(mode);
        default:
            return SilenceWord(mode);
    }
}

// One DSD over PCM word of the DSD word at p: the first or the second pair
// of its bytes.
constexpr std::int32_t PackDopWord(const std::uint8_t* p, bool secondHalf, bool secondMarker)
{
    return secondHalf ? DopWord(secondMarker, p[2], p[3]) : DopWord(secondMarker, p[0], p[1]);
}

// Source channel read by a device channel; -1 for the silence value. A mono
// source is heard on the first two device channels.
constexpr int SourceChannelFor(int deviceChannel, int sourceChannels)
{
    if (deviceChannel < sourceChannels)
        return deviceChannel;
    if (sourceChannels == 1 && deviceChannel == 1)
        return 0;
    return -1;
}

// A decoded block as the converter sees it.
struct BlockView {
    std::span<const std::uint8_t> data;
    std::uint32_t code = 0;
    std::uint32_t channels = 0;
};

// Whole frames in the block; 0 for a block that cannot be described.
constexpr std::size_t BlockFrames(const BlockView& block)
{
    const std::size_t frameBytes = std::size_t{FormatContainerBytes(block.code)} * block.channels;
    return frameBytes == 0 ? 0 : block.data.size() / frameBytes;
}

// Device word times in the block (two per frame for DSD over PCM).
constexpr std::size_t BlockWordTimes(const BlockView& block, WordMode mode)
{
    return BlockFrames(block) * (FormatIsDsd(block.code) ? WordsPerFrame(mode) : 1u);
}

// The DSD over PCM marker phase, carried from word to word and block to block.
struct DopPhase {
    bool second = false;  // the next word carries 0xFA
};

// Converts word times [first, first + count) of the block into the device
// channels: out[c] receives count little-endian 32-bit words. Times past the
// block's end give the silence value.
void ConvertWordTimes(const BlockView& block, WordMode mode, std::size_t first, std::size_t count,
                      std::span<std::uint8_t* const> out, DopPhase& phase);

}  // namespace velmar
