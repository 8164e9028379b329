#pragma once

// PCM fixtures for the FLAC and AIFF readers: deterministic samples, WAV
// files of them, and the real `flac` and `sox` tools to make the files the
// readers are given.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/PluginInterface.h"

namespace velmar::test {

struct PcmSpec {
    unsigned bits = 16;
    unsigned channels = 2;
    std::uint32_t rate = 44100;
    std::uint64_t frames = 44100;
    unsigned seed = 1;

    // Bytes per sample in a WAV file: the valid bits rounded up to bytes.
    unsigned ContainerBytes() const { return (bits + 7) / 8; }
    unsigned BlockAlign() const { return ContainerBytes() * channels; }
};

// Interleaved little-endian samples of `bits` valid bits, left-justified in
// their container: a tone with noise reaching the lowest valid bit.
std::vector<std::uint8_t> MakePcm(const PcmSpec& spec);

// A WAV file of those samples (extensible when the bits or channels need it).
void WriteWav(const std::filesystem::path& path, const PcmSpec& spec,
              const std::vector<std::uint8_t>& data);

// Runs a shell command line; true on exit status 0. Output goes to stderr.
bool RunTool(const std::string& command);
std::string Quote(const std::filesystem::path& path);

// `flac` on a WAV of the samples; extra options are passed on.
std::filesystem::path EncodeFlac(const std::filesystem::path& dir, const std::string& name,
                                 const PcmSpec& spec, const std::vector<std::uint8_t>& data,
                                 const std::string& options = "");

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The data chunk of a WAV file (as sox or flac wrote it).
std::vector<std::uint8_t> WavData(const std::filesystem::path& path);

// Reads [first, first + count) through ReadData, in pieces of `piece` frames.
std::vector<std::uint8_t> ReadFrames(CPlayerPluginIF& plugin, std::int64_t first,
                                     std::int64_t count, std::int64_t piece, unsigned blockAlign);

}  // namespace velmar::test
