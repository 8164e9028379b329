// Feeds arbitrary bytes to the cue sheet source as a sheet on disk, beside
// small WAV files that a sheet can name (a.wav, b.wav, sub/c.wav).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzCueSheet.h"
#include "FuzzFolder.h"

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
    velmar::fuzz::CheckCueSheet(Folder(), {reinterpret_cast<const char*>(data), size},
                                [](const velmar::TrackInfo&) {});
    return 0;
}
