#pragma once

// A private folder for one fuzz process, made on first use and removed at exit.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace velmar::fuzz {

// Removes the folder when the process ends.
class CPrivateFolder {
public:
    explicit CPrivateFolder(const char* name)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~CPrivateFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The first call names the folder; later calls get the same one.
inline const std::filesystem::path& PrivateFolder(const char* name)
{
    static const CPrivateFolder folder(name);
    return folder.Path();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16-bit stereo 44.1 kHz WAV file of silence.
inline std::string WavBytes(std::uint32_t dataBytes)
{
    std::string file = "RIFF";
    PutLe(file, 36 + dataBytes, 4);
    file += "WAVEfmt ";
    PutLe(file, 16, 4);
    PutLe(file, 1, 2);
    PutLe(file, 2, 2);
    PutLe(file, 44100, 4);
    PutLe(file, 176400, 4);
    PutLe(file, 4, 2);
    PutLe(file, 16, 2);
    file += "data";
    PutLe(file, dataBytes, 4);
    file.append(dataBytes, '\0');
    return file;
}

// MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz stereo, whose side
// information is all zero: each decodes to a frame of silence.
inline std::string Mp3Bytes(int frames, bool id3)
{
    std::string file;
    if (id3)
        file += std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    for (int i = 0; i < frames; ++i) {
        file += std::string("\xFF\xFB\x90\x04", 4);
        file.append(417 - 4, '\0');
    }
    return file;
}

}  // namespace velmar::fuzz
