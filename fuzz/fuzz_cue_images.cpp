// Feeds arbitrary bytes to the cue sheet source as a sheet on disk beside
// images that the delivered plug-ins read (a DSF, a DSDIFF and an M4A file
// when those modules are built beside this program), plus a WAV; every track
// the sheet yields is then opened and read through its own source, range end
// included.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzFolder.h"
#include "platform/CModule.h"
#include "platform/TextConvert.h"
#include "plugins/DsdFixtures.h"
#include "sources/CMusicDataCue.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"

namespace {

namespace fs = std::filesystem;

struct World {
    fs::path dir;
    std::shared_ptr<velmar::CPluginCtrl> plugins = std::make_shared<velmar::CPluginCtrl>();
};

const World& TheWorld()
{
    static const World world = [] {
        World w;
        w.dir = velmar::fuzz::PrivateFolder("fuzz-cue-images");
        // Two seconds of DSD64: long enough for tracks, short enough to read often.
        const velmar::test::DsdStream stream =
            velmar::test::MakeStream(2, 2 * 2822400 / 8, 2822400, 3);
        velmar::test::WriteBytes(w.dir / "a.dsf", velmar::test::BuildDsf(stream));
        velmar::test::WriteBytes(w.dir / "b.dff", velmar::test::BuildDff(stream));
        velmar::fuzz::WriteFile(w.dir / "c.wav", velmar::fuzz::WavBytes(2352 * 150));
        const fs::path seeds = fs::path(FUZZ_CORPUS_DIR) / "fuzz_m4a" / "alac-mono.m4a";
        std::error_code ec;
        fs::copy_file(seeds, w.dir / "d.m4a", ec);
        w.plugins->LoadPluginsFrom(velmar::ModuleFolder() / "Plugin");
        return w;
    }();
    return world;
}

void ReadTrack(const velmar::TrackInfo& track, const std::shared_ptr<velmar::CPluginCtrl>& plugins)
{
    std::unique_ptr<velmar::CMusicData> source;
    if (velmar::CreateSourceForKind(track.sourceKind, plugins, track.path, &source) !=
            velmar::SourceResult::Ok ||
        !source)
        return;
    velmar::OpenParams params;
    params.path = track.path;
    if (source->Open(params) != velmar::SourceResult::Ok)
        return;
    source->SetPlayRange(track.startFrame, track.endFrame, 0);
    // A few blocks: enough to cross a track's end in these short files.
    for (int i = 0; i < 4; ++i) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        const velmar::SourceResult rc = source->ReadBlock(&buffer, &bytes);
        if (buffer != nullptr)
            source->FreeBuffer(buffer);
        if (rc != velmar::SourceResult::Ok)
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const World& world = TheWorld();
    const fs::path sheet = world.dir / "sheet.cue";
    velmar::fuzz::WriteFile(sheet, {reinterpret_cast<const char*>(data), size});

    velmar::CMusicDataCue cue(world.plugins);
    velmar::OpenParams params;
    params.path = velmar::Utf8ToUtf16(sheet.string());
    if (cue.Open(params) != velmar::SourceResult::Ok)
        return 0;
    std::int32_t count = 0;
    cue.GetTrackCount(&count);
    for (std::int32_t i = 0; i < count && i < 100; ++i) {
        velmar::TrackInfo track;
        if (cue.GetTrackInfo(i, &track) == velmar::SourceResult::Ok && track.sourceKind != 0)
            ReadTrack(track, world.plugins);
    }
    return 0;
}
