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

// The PCM file: RIFF/WAVE with a 36-byte JUNK chunk first, which becomes the
// ds64 chunk of an RF64 file (EBU Tech 3306) once the data outgrow the 32-bit
// sizes; then "fmt " (plain integer PCM up to two channels,
// WAVE_FORMAT_EXTENSIBLE with the standard channel mask above) and "data".
// Files that stay below 4 GiB remain plain WAV for every reader.
std::size_t WavHeaderBytes(unsigned channels);
// The 32-bit sizes hold at most this much data (RIFF counts the header too).
std::uint64_t WavPlainDataLimit(unsigned channels);
// The speaker mask of WAVE_FORMAT_EXTENSIBLE: the standard layout of the
// channel count (SpeakerLayout.h).
std::uint32_t WavChannelMask(unsigned channels);

// rf64Above: data sizes above it are written as RF64 (the plain limit unless
// a test asks for less).
std::vector<std::uint8_t> WavHeader(unsigned channels, std::uint32_t rate, std::uint64_t dataBytes,
                                    std::uint64_t rf64Above);
inline std::vector<std::uint8_t> WavHeader(unsigned channels, std::uint32_t rate,
                                           std::uint64_t dataBytes)
{
    return WavHeader(channels, rate, dataBytes, WavPlainDataLimit(channels));
}

std::size_t DsdiffHeaderBytes(unsigned channels);
// dataBytes excludes the pad byte that follows an odd-sized DSD chunk.
std::vector<std::uint8_t> DsdiffHeader(unsigned channels, std::uint32_t rate,
                                       std::uint64_t dataBytes);

inline std::size_t CaptureHeaderBytes(CaptureKind kind, unsigned channels)
{
    return kind == CaptureKind::Pcm ? WavHeaderBytes(channels) : DsdiffHeaderBytes(channels);
}
inline std::vector<std::uint8_t> CaptureHeader(CaptureKind kind, unsigned channels,
                                               std::uint32_t rate, std::uint64_t dataBytes,
                                               std::uint64_t rf64Above)
{
    return kind == CaptureKind::Pcm ? WavHeader(channels, rate, dataBytes, rf64Above)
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

// The host samples that a unit of a channel holds: 1 for PCM, 8 for DSD.
constexpr unsigned CaptureUnitSamples(CaptureKind kind)
{
    return kind == CaptureKind::Pcm ? 1 : 8;
}

// Which units of a buffer half lie within the music: the half's first unit
// holds the run's sample halfFirst, and the music runs over samples
// [first, end). A DSD byte counts when any of its samples does.
struct UnitRange {
    std::size_t first = 0;
    std::size_t count = 0;
};
UnitRange MusicUnits(std::uint64_t halfFirst, std::size_t units, unsigned samplesPerUnit,
                     std::uint64_t first, std::uint64_t end);

// "0001-pcm-44100.wav", "0002-dsd-2822400.dff".
std::string CaptureFileName(unsigned number, CaptureKind kind, std::uint32_t rate);
// The number of a capture file's name, 0 when the name is not one.
unsigned CaptureFileNumber(const std::string& fileName);

}  // namespace velmar
