// Feeds arbitrary bytes to the cue sheet source as a sheet on disk, beside
// small WAV files that a sheet can name (a.wav, b.wav, sub/c.wav).

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/TextConvert.h"
#include "sources/MusicDataCue.h"

namespace {

namespace fs = std::filesystem;

void Put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void WriteWav(const fs::path& path, std::uint32_t dataBytes)
{
    std::string file = "RIFF";
    Put(file, 36 + dataBytes, 4);
    file += "WAVEfmt ";
    Put(file, 16, 4);
    Put(file, 1, 2);
    Put(file, 2, 2);
    Put(file, 44100, 4);
    Put(file, 176400, 4);
    Put(file, 4, 2);
    Put(file, 16, 2);
    file += "data";
    Put(file, dataBytes, 4);
    file.append(dataBytes, '\0');
    std::ofstream(path, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
}

const fs::path& Folder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-cue-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        const fs::path dir = pattern;
        fs::create_directories(dir / "sub");
        WriteWav(dir / "a.wav", 2352 * 300);
        WriteWav(dir / "b.wav", 2352 * 7 + 3);
        WriteWav(dir / "sub" / "c.wav", 0);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        return dir;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path sheet = Folder() / "sheet.cue";
    std::ofstream(sheet, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    velmar::CMusicDataCue cue;
    velmar::OpenParams params;
    params.path = velmar::Utf8ToUtf16(sheet.string());
    if (cue.Open(params) != velmar::kMdOk)
        return 0;
    std::int32_t count = 0;
    cue.GetTrackCount(&count);
    if (count < 0 || count > 100)
        std::abort();
    velmar::TrackInfo info;
    for (std::int32_t i = 0; i < count; ++i) {
        if (cue.GetTrackInfo(i, &info) != velmar::kMdOk)
            std::abort();
    }
    if (cue.GetTrackInfo(count, &info) == velmar::kMdOk)
        std::abort();
    return 0;
}
