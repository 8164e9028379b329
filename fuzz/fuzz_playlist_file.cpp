// Writes the input as a playlist file beside a few small music files and
// reads it the way the player loads a list (every record's file is opened
// again), writes what it read to another file and reads that back: the two
// readings must agree. "@/" in the input stands for the files' folder.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "platform/TextConvert.h"
#include "toolkit/PlaylistFile.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static const fs::path folder = [] {
        const fs::path dir = velmar::fuzz::PrivateFolder("fuzz-playlist-file");
        velmar::fuzz::WriteFile(dir / "a.wav", velmar::fuzz::WavBytes(2352 * 10));
        velmar::fuzz::WriteFile(dir / "b.mp3", velmar::fuzz::Mp3Bytes(20, true));
        velmar::fuzz::WriteFile(dir / "c.cue",
                                "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n"
                                "    INDEX 01 00:00:00\n");
        return dir;
    }();
    return folder;
}

bool Same(const velmar::TrackInfo& a, const velmar::TrackInfo& b)
{
    return a.path == b.path && a.title == b.title && a.artist == b.artist &&
           a.sourceKind == b.sourceKind && a.length == b.length && a.startFrame == b.startFrame &&
           a.endFrame == b.endFrame && a.typeName == b.typeName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string folder = Folder().string() + "/";
    for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at)) {
        text.replace(at, 2, folder);
        at += folder.size();
    }
    const fs::path list = Folder() / "list.ppl";
    velmar::fuzz::WriteFile(list, text);

    std::vector<velmar::TrackInfo> first;
    if (!velmar::ReadPlaylistFile(velmar::Utf8ToUtf16(list.string()), nullptr, &first))
        std::abort();  // the file is there
    const std::u16string copy = velmar::Utf8ToUtf16((Folder() / "copy.ppl").string());
    std::string error;
    if (!velmar::WritePlaylistFile(copy, first, &error))
        std::abort();
    std::vector<velmar::TrackInfo> second;
    if (!velmar::ReadPlaylistFile(copy, nullptr, &second) || second.size() != first.size())
        std::abort();
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (!Same(first[i], second[i]))
            std::abort();
    }
    return 0;
}
