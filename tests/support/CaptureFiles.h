#pragma once

// Reads back what the file-capture devices wrote: the capture files (32-bit
// PCM WAV or DSDIFF) and the lines of capture.log. Standard library only, so
// any test program may use it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmar::test {

struct CaptureFile {
    std::filesystem::path path;
    bool dsd = false;
    std::uint32_t rate = 0;
    unsigned channels = 0;
    // The sample data exactly as stored: PCM 32-bit little-endian words
    // interleaved by frame, DSD bytes interleaved by channel.
    std::vector<std::uint8_t> data;

    // Sample frames (PCM) or DSD samples per channel.
    std::uint64_t Frames() const;
    // PCM sample of a channel at a frame.
    std::int32_t Sample(std::uint64_t frame, unsigned channel) const;
    // DSD byte of a channel at a byte index.
    std::uint8_t DsdByte(std::uint64_t index, unsigned channel) const;
};

// The capture folder of the data folder (<data folder>/capture).
std::filesystem::path CaptureFolder();

// nullptr-free parse of one capture file; nullopt with a reason on any
// structural fault (sizes that do not add up, a missing chunk, wrong format).
std::optional<CaptureFile> ReadCaptureFile(const std::filesystem::path& path,
                                           std::string* error = nullptr);

// The capture files of a folder in number order.
std::vector<std::filesystem::path> ListCaptureFiles(const std::filesystem::path& folder);

// The lines of capture.log (without newlines); empty when there is none.
std::vector<std::string> ReadCaptureLog(const std::filesystem::path& folder);

// Empties the folder's capture files and log.
void ClearCaptureFolder(const std::filesystem::path& folder);

}  // namespace velmar::test
