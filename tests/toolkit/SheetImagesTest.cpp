#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/SheetImages.h"

namespace velmar {
namespace {

FileTracks Brought(const std::u16string& path, const std::vector<std::u16string>& trackPaths)
{
    FileTracks file{path, {}};
    for (const std::u16string& p : trackPaths) {
        TrackInfo t;
        t.path = p;
        file.tracks.push_back(t);
    }
    return file;
}

// Paths that differ only by a "./" name the same file.
std::u16string Identity(const std::u16string& path)
{
    std::u16string key = path;
    for (std::size_t at = key.find(u"/./"); at != std::u16string::npos; at = key.find(u"/./"))
        key.erase(at, 2);
    return key;
}

TEST(SheetImages, ImagesOfSheetsBroughtAlongAreLeftOut)
{
    struct Case {
        const char* what;
        std::vector<FileTracks> files;
        std::vector<std::u16string> kept;
    };
    const std::vector<Case> cases = {
        {"an image and its sheet",
         {Brought(u"/a/x.flac", {u"/a/x.flac"}),
          Brought(u"/a/x.cue", {u"/a/x.flac", u"/a/x.flac"})},
         {u"/a/x.cue"}},
        {"named another way",
         {Brought(u"/a/./x.wav", {u"/a/./x.wav"}), Brought(u"/a/x.CUE", {u"/a/x.wav"})},
         {u"/a/x.CUE"}},
        {"a sheet of one file per track takes them all",
         {Brought(u"/a/1.wav", {u"/a/1.wav"}), Brought(u"/a/2.wav", {u"/a/2.wav"}),
          Brought(u"/a/3.wav", {u"/a/3.wav"}), Brought(u"/a/d.cue", {u"/a/1.wav", u"/a/2.wav"})},
         {u"/a/3.wav", u"/a/d.cue"}},
        {"no sheet keeps everything",
         {Brought(u"/a/x.flac", {u"/a/x.flac"}), Brought(u"/a/y.flac", {u"/a/y.flac"})},
         {u"/a/x.flac", u"/a/y.flac"}},
        {"a sheet that failed takes nothing",
         {Brought(u"/a/x.flac", {u"/a/x.flac"}), Brought(u"/a/x.cue", {})},
         {u"/a/x.flac", u"/a/x.cue"}},
        {"two sheets of one image both stay",
         {Brought(u"/a/x.cue", {u"/a/x.wav"}), Brought(u"/a/y.cue", {u"/a/x.wav"}),
          Brought(u"/a/x.wav", {u"/a/x.wav"})},
         {u"/a/x.cue", u"/a/y.cue"}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        LeaveOutSheetImages(c.files, Identity);
        std::vector<std::u16string> kept;
        for (const FileTracks& f : c.files)
            kept.push_back(f.path);
        EXPECT_EQ(kept, c.kept);
    }
}

}  // namespace
}  // namespace velmar
