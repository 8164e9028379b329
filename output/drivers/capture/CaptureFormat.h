#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmar {

// The layouts of the capture files, free of any I/O: a 32-bit PCM WAV file and
// an uncompressed DSDIFF file. Both headers have a fixed length for a channel
// count, so they can be written first and rewritten with the final sizes.
enum class CaptureKind { Pcm, Dsd };

inline constexpr std::size_t kWavHeaderBytes = 44;
// The WAV sizes are 32-bit: the data may not grow beyond this (whole frames).
constexpr std::uint64_t WavDataLimit(unsigned channels)
{
    const std::uint64_t frameBytes = 4ull * channels;
    return frameBytes == 0 ? 0 : (0xFFFFFFFFull - 36) / frameBytes * frameBytes;
}

std::vector<std::uint8_t> WavHeader(unsigned channels, std::uint32_t rate, std::uint64_t dataBytes);

std::size_t DsdiffHeaderBytes(unsigned channels);
// dataBytes excludes the pad byte that follows an odd-sized DSD chunk.
std::vector<std::uint8_t> DsdiffHeader(unsigned channels, std::uint32_t rate,
                                       std::uint64_t dataBytes);

inline std::vector<std::uint8_t> CaptureHeader(CaptureKind kind, unsigned channels,
                                               std::uint32_t rate, std::uint64_t dataBytes)
{
    return kind == CaptureKind::Pcm ? WavHeader(channels, rate, dataBytes)
                                    : DsdiffHeader(channels, rate, dataBytes);
}

// Bytes of one unit of a channel in the file: a 32-bit word for PCM, a byte of
// eight DSD bits for DSD.
constexpr std::size_t CaptureUnitBytes(CaptureKind kind)
{
    return kind == CaptureKind::Pcm ? 4 : 1;
}

// Writes the channels' units interleaved, unit by unit: out holds
// channels.size() * units * unitBytes bytes.
void InterleaveUnits(std::span<const std::uint8_t* const> channels, std::size_t unitBytes,
                     std::size_t units, std::span<std::uint8_t> out);

// "0001-pcm-44100.wav", "0002-dsd-2822400.dff".
std::string CaptureFileName(unsigned number, CaptureKind kind, std::uint32_t rate);
// The number of a capture file's name, 0 when the name is not one.
unsigned CaptureFileNumber(const std::string& fileName);

}  // namespace velmar
