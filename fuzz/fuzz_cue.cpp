// Feeds arbitrary bytes to the cue sheet source as a sheet on disk, beside
// small WAV files that a sheet can name (a.wav, b.wav, sub/c.wav).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "platform/TextConvert.h"
#include "sources/MusicDataCue.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static const fs::path folder = [] {
        const fs::path dir = velmar::fuzz::PrivateFolder("fuzz-cue");
        fs::create_directories(dir / "sub");
        velmar::fuzz::WriteFile(dir / "a.wav", velmar::fuzz::WavBytes(2352 * 300));
        velmar::fuzz::WriteFile(dir / "b.wav", velmar::fuzz::WavBytes(2352 * 7 + 3));
        velmar::fuzz::WriteFile(dir / "sub" / "c.wav", velmar::fuzz::WavBytes(0));
        return dir;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path sheet = Folder() / "sheet.cue";
    velmar::fuzz::WriteFile(sheet, {reinterpret_cast<const char*>(data), size});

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
