// Feeds arbitrary bytes to the cue sheet source as a sheet beside MP3 files
// (one of them with a Japanese name, as a sheet in code page 932 names it),
// then plays a little of every track it finds through the track's own source.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FuzzCueSheet.h"
#include "FuzzFolder.h"
#include "sources/MusicDataFactory.h"

namespace {

namespace fs = std::filesystem;
using velmar::fuzz::PrivateFolder;

const fs::path& Folder()
{
    static const fs::path folder = [] {
        const fs::path dir = PrivateFolder("fuzz-cue-mp3");
        velmar::fuzz::WriteFile(dir / "a.mp3", velmar::fuzz::Mp3Bytes(120, false));
        velmar::fuzz::WriteFile(dir / "b.mp3", velmar::fuzz::Mp3Bytes(3, true));
        velmar::fuzz::WriteFile(dir / "\xE6\x9B\xB2.mp3", velmar::fuzz::Mp3Bytes(40, false));
        velmar::fuzz::WriteFile(dir / "c.wav", velmar::fuzz::WavBytes(2352 * 20));
        return dir;
    }();
    return folder;
}

void PlayTrack(const velmar::TrackInfo& track)
{
    std::unique_ptr<velmar::CMusicData> source;
    if (velmar::CreateSourceForKind(track.sourceKind, nullptr, track.path, &source) !=
            velmar::SourceResult::Ok ||
        !source)
        return;
    velmar::OpenParams params;
    params.path = track.path;
    params.gapless = 1;
    if (source->Open(params) != velmar::SourceResult::Ok)
        return;
    source->SetPlayRange(track.startFrame, track.endFrame, 0);
    for (int i = 0; i < 3; ++i) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        if (source->ReadBlock(&buffer, &bytes) != velmar::SourceResult::Ok)
            break;
        source->FreeBuffer(buffer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::CheckCueSheet(Folder(), {reinterpret_cast<const char*>(data), size}, PlayTrack);
    return 0;
}
