/*
 * Reads capture files back and refuses those whose structure does not add up. ReadCaptureFile
 * loads the whole file, picks the WAV or DSDIFF parser from the extension and hands it a
 * CaptureFile with path and kind already set; the parser fills in rate, channels and data, or
 * returns nothing with a reason. Both parsers check a size before they copy the data it covers.
 * The sample accessors then compute offsets into the interleaved data, and the folder functions
 * list, read and clear what a capture run left.
 */
#include "support/CaptureFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace velmar::test {
namespace {

std::uint32_t Le32(const std::uint8_t* p)
{
    // Each byte is widened first: shifted as an int, a top byte of 0x80 or more would reach the
    // sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint16_t Le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint16_t Be16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}
std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}
std::uint64_t Be64(const std::uint8_t* p)
{
    return std::uint64_t{Be32(p)} << 32 | Be32(p + 4);
}
bool Is(const std::uint8_t* p, const char* id)
{
    return std::equal(id, id + 4, p);
}

std::optional<CaptureFile> Fail(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    return std::nullopt;
}

std::uint64_t Le64(const std::uint8_t* p)
{
    return Le32(p) | std::uint64_t{Le32(p + 4)} << 32;
}

// RIFF/WAVE or RF64: JUNK (or ds64 with the 64-bit sizes) of 28 bytes, then
// fmt (16 bytes of integer PCM up to two channels, 40 of
// WAVE_FORMAT_EXTENSIBLE with the standard mask above), then data to the end.
std::optional<CaptureFile> ParseWav(std::vector<std::uint8_t>& bytes, CaptureFile file,
                                    std::string* error)
{
    // 80 bytes is the smallest header: 12 for RIFF, 36 for the first chunk, 24 for a 16-byte fmt
    // and 8 for the data header. The fixed offsets below rely on it.
    if (bytes.size() < 80 || !Is(&bytes[8], "WAVE"))
        return Fail(error, "not a RIFF/WAVE file");
    const bool rf64 = Is(&bytes[0], "RF64");
    if (!rf64 && !Is(&bytes[0], "RIFF"))
        return Fail(error, "neither RIFF nor RF64");
    if (Le32(&bytes[16]) != 28 || !Is(&bytes[12], rf64 ? "ds64" : "JUNK"))
        return Fail(error, rf64 ? "no 28-byte ds64 chunk first" : "no 28-byte JUNK chunk first");
    // RF64 keeps the real size in ds64 and fills the 32-bit field with ones. Either size leaves
    // out the first 8 bytes of the file.
    const std::uint64_t riffSize = rf64 ? Le64(&bytes[20]) : Le32(&bytes[4]);
    if ((rf64 && Le32(&bytes[4]) != 0xFFFFFFFFu) || riffSize != bytes.size() - 8)
        return Fail(error, "RIFF size does not match the file size");
    if (!Is(&bytes[48], "fmt "))
        return Fail(error, "no fmt chunk after the first");
    const std::uint32_t fmtSize = Le32(&bytes[52]);
    const std::uint8_t* fmt = &bytes[56];
    file.channels = Le16(fmt + 2);
    file.rate = Le32(fmt + 4);
    const bool extensible = file.channels > 2;
    // The 80-byte check covers only the short fmt; with 40 bytes the headers end at 104, so the
    // length is tested again before the longer fields are read.
    if (fmtSize != (extensible ? 40u : 16u) || bytes.size() < 56 + fmtSize + 8)
        return Fail(error, "fmt chunk of the wrong size for the channels");
    if (Le16(fmt) != (extensible ? 0xFFFE : 1) || Le16(fmt + 14) != 32)
        return Fail(error, "not 32-bit integer PCM");
    // Zero channels must be refused here, as the frame size becomes a divisor below. Stereo at
    // 48000 Hz gives 8 bytes per frame and 384000 bytes per second.
    if (file.channels == 0 || Le16(fmt + 12) != 4 * file.channels ||
        Le32(fmt + 8) != file.rate * 4 * file.channels)
        return Fail(error, "inconsistent fmt fields");
    if (extensible) {
        // Indexed by channel count; the first three entries are never used, because this branch
        // needs more than two channels.
        static const std::uint32_t kMasks[] = {0, 0, 0, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
        const std::uint32_t mask = file.channels <= 8 ? kMasks[file.channels] : 0;
        static const std::uint8_t kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (Le16(fmt + 16) != 22 || Le16(fmt + 18) != 32 || Le32(fmt + 20) != mask ||
            !std::equal(kPcm, kPcm + 16, fmt + 24))
            return Fail(error, "wrong WAVE_FORMAT_EXTENSIBLE fields");
    }
    const std::size_t data = 56 + fmtSize;
    if (!Is(&bytes[data], "data"))
        return Fail(error, "no data chunk after fmt");
    const std::size_t body = data + 8;
    const std::uint64_t size = rf64 ? Le64(&bytes[28]) : Le32(&bytes[data + 4]);
    // The frame count in ds64 must agree with its data size, and its table length must be 0.
    if (rf64 && (Le32(&bytes[data + 4]) != 0xFFFFFFFFu ||
                 Le64(&bytes[36]) != size / (4 * file.channels) || Le32(&bytes[44]) != 0))
        return Fail(error, "RF64 sizes inconsistent");
    if (size != bytes.size() - body || size % (4 * file.channels) != 0)
        return Fail(error, "data size does not match");
    file.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body), bytes.end());
    return file;
}

std::optional<CaptureFile> ParseDff(std::vector<std::uint8_t>& bytes, CaptureFile file,
                                    std::string* error)
{
    if (bytes.size() < 16 || !Is(&bytes[0], "FRM8") || !Is(&bytes[12], "DSD "))
        return Fail(error, "not a DSDIFF file");
    // The size does not count the 12-byte header of id and 64-bit length.
    if (Be64(&bytes[4]) != bytes.size() - 12)
        return Fail(error, "FRM8 size does not match the file size");
    std::size_t at = 16;
    bool haveVersion = false, haveRate = false, haveChannels = false, haveCompression = false;
    while (at + 12 <= bytes.size()) {
        const std::uint8_t* id = &bytes[at];
        const std::uint64_t size = Be64(&bytes[at + 4]);
        const std::size_t body = at + 12;
        // Compared by subtraction, as adding a huge 64-bit size to the offset could wrap; the loop
        // condition keeps body within the file.
        if (size > bytes.size() - body)
            return Fail(error, "chunk runs past the end");
        if (Is(id, "FVER")) {
            haveVersion = size == 4;
        } else if (Is(id, "PROP")) {
            if (size < 4 || !Is(&bytes[body], "SND "))
                return Fail(error, "PROP is not SND");
            std::size_t p = body + 4;
            const std::size_t end = body + static_cast<std::size_t>(size);
            while (p + 12 <= end) {
                const std::uint64_t s = Be64(&bytes[p + 4]);
                if (s > end - p - 12)
                    return Fail(error, "PROP chunk runs past its end");
                const std::uint8_t* d = &bytes[p + 12];
                if (Is(&bytes[p], "FS  ") && s == 4) {
                    file.rate = Be32(d);
                    haveRate = true;
                } else if (Is(&bytes[p], "CHNL") && s >= 2) {
                    file.channels = Be16(d);
                    // A 2-byte count and a 4-byte id per channel: 10 bytes for stereo.
                    haveChannels = s == 2 + 4ull * file.channels && file.channels > 0;
                } else if (Is(&bytes[p], "CMPR") && s >= 4) {
                    haveCompression = Is(d, "DSD ");
                }
                // Chunks are padded to even length, and the pad byte is not in the size.
                p += 12 + static_cast<std::size_t>(s + (s % 2));
            }
        } else if (Is(id, "DSD ")) {
            // The data chunk needs the properties already read; a known channel count above zero
            // also keeps the division below valid.
            if (!haveVersion || !haveRate || !haveChannels || !haveCompression)
                return Fail(error, "DSD chunk before complete properties");
            if (size % file.channels != 0)
                return Fail(error, "DSD data not whole frames");
            const std::size_t padded = body + static_cast<std::size_t>(size + (size % 2));
            if (padded != bytes.size())
                return Fail(error, "bytes after the DSD chunk");
            // A pad byte after data of odd length is left out.
            file.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                             bytes.begin() + static_cast<std::ptrdiff_t>(body + size));
            return file;
        }
        at = body + static_cast<std::size_t>(size + (size % 2));
    }
    return Fail(error, "no DSD chunk");
}

}  // namespace

std::uint64_t CaptureFile::Frames() const
{
    if (channels == 0)
        return 0;
    // A DSD byte holds 8 samples and a PCM sample takes 4 bytes: 16 bytes of stereo are 64 DSD
    // samples per channel or 2 PCM frames.
    return dsd ? data.size() / channels * 8 : data.size() / (4ull * channels);
}

std::int32_t CaptureFile::Sample(std::uint64_t frame, unsigned channel) const
{
    // Stereo frame 3, channel 1 starts at byte 28. A start offset past the data throws.
    return static_cast<std::int32_t>(Le32(&data.at((frame * channels + channel) * 4)));
}

std::uint8_t CaptureFile::DsdByte(std::uint64_t index, unsigned channel) const
{
    return data.at(index * channels + channel);
}

std::filesystem::path CaptureFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of the home folder.
    std::filesystem::path base = data != nullptr && data[0] == '/'
                                     ? std::filesystem::path(data)
                                     : std::filesystem::path(std::getenv("HOME")) / ".local/share";
    return base / "VELMAR" / "VELMAR Audio Player" / "capture";
}

std::optional<CaptureFile> ReadCaptureFile(const std::filesystem::path& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(error, "cannot open " + path.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    CaptureFile file;
    file.path = path;
    file.dsd = path.extension() == ".dff";
    return file.dsd ? ParseDff(bytes, std::move(file), error)
                    : ParseWav(bytes, std::move(file), error);
}

std::vector<std::filesystem::path> ListCaptureFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto ext = entry.path().extension();
        if (ext == ".wav" || ext == ".dff")
            files.push_back(entry.path());
    }
    // Directory order is unspecified; the sort compares paths as text.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> ReadCaptureLog(const std::filesystem::path& folder)
{
    std::vector<std::string> lines;
    std::ifstream in(folder / "capture.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void ClearCaptureFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    // The list is complete before the first removal, so deleting does not disturb the directory
    // walk.
    for (const auto& path : ListCaptureFiles(folder))
        std::filesystem::remove(path, ec);
    std::filesystem::remove(folder / "capture.log", ec);
}

}  // namespace velmar::test
