/*
 * Checks that reading a batch with ReadTracksOfFiles gives what ReadInTurn gets by reading the
 * files one at a time. The test builds a folder of small WAV files, a cue sheet and paths that
 * must be refused, runs both readers over the same list, then compares the outcome per file and
 * the joined list of tracks. As the tracks of all files share one list, each file's count is what
 * ties them to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/CPluginCtrl.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/TrackReads.h"

namespace velmar {
namespace {

void WriteWav(const std::filesystem::path& path, std::uint32_t frames)
{
    // Four bytes a frame: two channels of 16 bits. The checks depend on the length, not on the
    // sample value.
    test::Bytes data(frames * 4, 5);
    test::WriteBytes(path,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                            test::Chunk("data", data)})));
}

struct Expected {
    std::vector<std::u16string> trackPaths;
    std::vector<std::uint32_t> trackEnds;
    std::vector<TrackRead> files;
};

// The reference: every file read in turn on this thread.
Expected ReadInTurn(const std::vector<std::u16string>& paths,
                    const std::shared_ptr<CPluginCtrl>& plugins)
{
    Expected e;
    for (const std::u16string& path : paths) {
        TrackRead read;
        std::vector<TrackInfo> tracks;
        // A folder never reaches ReadTracksOfFile. It still gets an entry, with no tracks, so that
        // files keeps the same indices as paths.
        if (std::filesystem::is_directory(Utf16ToPath(path)))
            read.result = SourceResult::CannotOpen;
        else
            read.result = ReadTracksOfFile(path, plugins, &tracks, &read.failed);
        read.count = tracks.size();
        for (const TrackInfo& t : tracks) {
            e.trackPaths.push_back(t.path);
            e.trackEnds.push_back(t.endFrame);
        }
        e.files.push_back(read);
    }
    return e;
}

// Few files are read on the calling thread, many by several; both must give
// the tracks and outcomes of reading file after file: in order, a missing or
// damaged file and a folder refused in place, a sheet's tracks in its place.
TEST(TrackReads, ManyFilesGiveTheSameTracksInTheSameOrderAsReadingThemInTurn)
{
    test::TempDir dir;
    WriteWav(dir / "image.wav", 44100 * 3);
    {
        // The inner block closes the stream, so the sheet is on disk before it is read. Its tracks
        // start at 0, 1 and 2 seconds of the three-second image.
        std::ofstream cue(dir / "sheet.cue");
        cue << "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n";
    }
    // By its name the folder passes for a playable file, so the refusal has to come from what it
    // is.
    std::filesystem::create_directory(dir / "folder.wav");
    {
        std::ofstream broken(dir / "broken.wav");
        broken << "RIFF not a wave at all";
    }
    auto plugins = std::make_shared<CPluginCtrl>();
    for (const std::size_t count : {std::size_t{5}, std::size_t{900}}) {
        SCOPED_TRACE(count);
        std::vector<std::u16string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            const std::filesystem::path file = dir / ("t" + std::to_string(i) + ".wav");
            // The order of these tests decides what an index gets. Five paths give a wave, the
            // folder, the sheet, the missing file and a wave; the damaged file first comes at
            // index 7, so only in the long run.
            if (i % 97 == 3) {
                paths.push_back(PathToUtf16((dir / "gone.wav").string()));
            } else if (i == count / 2) {
                paths.push_back(PathToUtf16((dir / "sheet.cue").string()));
            } else if (i == count / 3) {
                paths.push_back(PathToUtf16((dir / "folder.wav").string()));
            } else if (i % 211 == 7) {
                paths.push_back(PathToUtf16((dir / "broken.wav").string()));
            } else {
                // The second round finds t0 and t4 from the first; their length depends on i
                // alone, so they still fit. 588 samples are 1/75 s at 44100 Hz, and i % 7 gives
                // neighbouring files different lengths.
                if (!std::filesystem::exists(file))
                    WriteWav(file, 588 * static_cast<std::uint32_t>(1 + i % 7));
                paths.push_back(PathToUtf16(file.string()));
            }
        }
        const Expected expected = ReadInTurn(paths, plugins);
        std::vector<const std::u16string*> pointers;
        // These point into paths, which must not grow or change until the read has returned.
        for (const std::u16string& p : paths)
            pointers.push_back(&p);
        const TrackReads read = ReadTracksOfFiles(pointers, plugins);

        // Fatal, because the loop below indexes read.files by path.
        ASSERT_EQ(read.files.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(Utf16ToUtf8(paths[i]));
            EXPECT_EQ(read.files[i].result, expected.files[i].result);
            EXPECT_EQ(read.files[i].count, expected.files[i].count);
            EXPECT_EQ(read.files[i].failed, expected.files[i].failed);
        }
        std::vector<std::u16string> trackPaths;
        std::vector<std::uint32_t> trackEnds;
        for (const TrackInfo& t : read.tracks) {
            trackPaths.push_back(t.path);
            trackEnds.push_back(t.endFrame);
        }
        EXPECT_EQ(trackPaths, expected.trackPaths);
        EXPECT_EQ(trackEnds, expected.trackEnds);
        // The short run has no index 7, so these lookups are for the long one.
        if (count > 100) {
            // The fixture holds what it is meant to: refusals and a sheet's three tracks.
            EXPECT_EQ(read.files[count / 3].result, SourceResult::CannotOpen);
            EXPECT_EQ(read.files[count / 2].count, 3u);
            EXPECT_NE(read.files[3].result, SourceResult::Ok);
            EXPECT_NE(read.files[7].result, SourceResult::Ok);
        }
    }
}

}  // namespace
}  // namespace velmar
