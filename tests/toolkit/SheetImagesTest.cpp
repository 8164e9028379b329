/*
 * Checks that files already covered by a cue sheet brought in the same batch are dropped from the
 * batch. Each case is laid out as one flat track list plus a run per file, given by first index
 * and count; LeaveOutSheetImages changes both in place. The test then checks which files stay and
 * that the runs still fit the shortened track list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/SheetImages.h"

namespace velmar {
namespace {

// What one path brought: the path and its tracks' paths.
struct Brought {
    std::u16string path;
    std::vector<std::u16string> trackPaths;
};

// Paths that differ only by a "./" name the same file.
std::u16string Identity(const std::u16string& path)
{
    // Each erase removes "/." and leaves the second slash, so "/a/./x.wav" becomes "/a/x.wav". The
    // search starts over from the front because "/././" forms a new match after the first cut.
    std::u16string key = path;
    for (std::size_t at = key.find(u"/./"); at != std::u16string::npos; at = key.find(u"/./"))
        key.erase(at, 2);
    return key;
}

TEST(SheetImages, ImagesOfSheetsBroughtAlongAreLeftOut)
{
    struct Case {
        const char* what;
        std::vector<Brought> files;
        std::vector<std::u16string> kept;
    };
    const std::vector<Case> cases = {
        {"an image and its sheet",
         {Brought{u"/a/x.flac", {u"/a/x.flac"}},
          Brought{u"/a/x.cue", {u"/a/x.flac", u"/a/x.flac"}}},
         {u"/a/x.cue"}},
        {"named another way",
         {Brought{u"/a/./x.wav", {u"/a/./x.wav"}}, Brought{u"/a/x.CUE", {u"/a/x.wav"}}},
         {u"/a/x.CUE"}},
        {"a sheet of one file per track takes them all",
         {Brought{u"/a/1.wav", {u"/a/1.wav"}}, Brought{u"/a/2.wav", {u"/a/2.wav"}},
          Brought{u"/a/3.wav", {u"/a/3.wav"}}, Brought{u"/a/d.cue", {u"/a/1.wav", u"/a/2.wav"}}},
         {u"/a/3.wav", u"/a/d.cue"}},
        {"no sheet keeps everything",
         {Brought{u"/a/x.flac", {u"/a/x.flac"}}, Brought{u"/a/y.flac", {u"/a/y.flac"}}},
         {u"/a/x.flac", u"/a/y.flac"}},
        {"a sheet that failed takes nothing",
         {Brought{u"/a/x.flac", {u"/a/x.flac"}}, Brought{u"/a/x.cue", {}}},
         {u"/a/x.flac", u"/a/x.cue"}},
        {"two sheets of one image both stay",
         {Brought{u"/a/x.cue", {u"/a/x.wav"}}, Brought{u"/a/y.cue", {u"/a/x.wav"}},
          Brought{u"/a/x.wav", {u"/a/x.wav"}}},
         {u"/a/x.cue", u"/a/y.cue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FileTracks> files;
        std::vector<TrackInfo> tracks;
        for (const Brought& b : c.files) {
            // The size before the tracks are added is the run's first index. A sheet that failed
            // gets a count of 0 and an empty run.
            files.push_back({b.path, tracks.size(), b.trackPaths.size()});
            for (const std::u16string& p : b.trackPaths) {
                TrackInfo t;
                t.path = p;
                // An image and its sheet can hold the same track path, so the path cannot tell
                // whose track was removed; the title can.
                t.title = b.path;  // whose run the track is in
                tracks.push_back(t);
            }
        }
        LeaveOutSheetImages(files, tracks, Identity);
        std::vector<std::u16string> kept;
        std::vector<std::u16string> expectedOwners;
        // Where the next run has to begin. In the first case x.flac had 0 and 1, x.cue 1 and 2;
        // afterwards x.cue must have moved to 0 and 2.
        std::size_t next = 0;
        for (const FileTracks& f : files) {
            kept.emplace_back(f.path);
            // The runs left follow each other from the start and hold their own tracks.
            EXPECT_EQ(f.first, next);
            next += f.count;
            for (std::size_t i = 0; i < f.count; ++i)
                expectedOwners.emplace_back(f.path);
        }
        EXPECT_EQ(kept, c.kept);
        std::vector<std::u16string> owners;
        for (const TrackInfo& t : tracks)
            owners.push_back(t.title);
        // Compares owners track by track, which also catches tracks left over behind the last run.
        EXPECT_EQ(owners, expectedOwners);
    }
}

}  // namespace
}  // namespace velmar
