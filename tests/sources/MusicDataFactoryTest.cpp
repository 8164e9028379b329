/*
 * Checks what callers of a music source rely on before the details of a format matter: the
 * defaults of the base class, the recycling of its block buffers, the source chosen for a path or
 * a kind, and the track fields a source overwrites. The choosing tests use dynamic_cast to look
 * for the wave source, so a negative case shows only that something else was chosen. The track
 * field test opens files through the same factory, has one blank and one dirty record filled, and
 * compares the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/TextConvert.h"
#include "sources/CMusicDataWave.h"
#include "sources/MusicDataFactory.h"
#include "support/Mp3Fixtures.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

// Only the interface's defaults.
class CBareSource final : public CMusicData {};

// Output variables start with values other than the expected ones, such as 5, 9 or a pointer that
// is not null, so a check passes only if the call really wrote to them.
TEST(MusicData, BaseDefaults)
{
    CBareSource source;
    EXPECT_EQ(source.GetTypeInfo(), nullptr);
    EXPECT_EQ(source.Open(OpenParams{}), SourceResult::Ok);
    std::int32_t flag = 5;
    EXPECT_EQ(source.GetDsdFlag(&flag), SourceResult::Ok);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(source.GetJoinFlag(&flag), SourceResult::Ok);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(source.GetJoinFlag(nullptr), SourceResult::BadArgument);
    EXPECT_EQ(source.SetDsdMode(1), SourceResult::Ok);
    EXPECT_EQ(source.SetPlayRange(0, 10, 0), SourceResult::Ok);
    void* buffer = &flag;
    std::uint32_t bytes = 9;
    EXPECT_EQ(source.ReadBlock(&buffer, &bytes), SourceResult::Ok);
    EXPECT_EQ(buffer, nullptr) << "no data: the player takes this as the end";
    EXPECT_EQ(bytes, 0u);

    EXPECT_EQ(source.AllocBuffer(0), nullptr);
    void* block = source.AllocBuffer(176400);
    ASSERT_NE(block, nullptr);
    // Touches the final byte of the block, where one that came out too short would be most likely
    // to fault.
    static_cast<std::uint8_t*>(block)[176399] = 1;
    EXPECT_TRUE(source.FreeBuffer(block));
    EXPECT_FALSE(source.FreeBuffer(nullptr));

    const OpenParams fresh;
    EXPECT_TRUE(fresh.path.empty());
    EXPECT_EQ(fresh.gapless, 0);
    EXPECT_EQ(fresh.gaplessThresholdDb, -96.0);
}

// The last block given back comes out again for the next one of about its
// size, zeroed; a much smaller one gets pages of its own. After a short block
// (the first of a range) the blocks of a second find the one before them.
TEST(MusicData, BuffersReuseTheLastBlockGivenBack)
{
    CBareSource source;
    auto* first = static_cast<std::uint8_t*>(source.AllocBuffer(176400));
    ASSERT_NE(first, nullptr);
    // Without this fill the check for zeros below would also pass for a block that had merely
    // never been written to.
    std::memset(first, 0x5A, 176400);
    EXPECT_TRUE(source.FreeBuffer(first));
    auto* again = static_cast<std::uint8_t*>(source.AllocBuffer(176000));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(std::all_of(again, again + 176000, [](std::uint8_t b) { return b == 0; }));
    // The block in again is still in use, so there is no spare and this request must get another
    // address.
    auto* other = static_cast<std::uint8_t*>(source.AllocBuffer(176400));
    EXPECT_NE(other, again);
    EXPECT_TRUE(source.FreeBuffer(again));
    EXPECT_TRUE(source.FreeBuffer(other));  // kept in the place of the one before
    EXPECT_EQ(source.AllocBuffer(176400), other);
    EXPECT_TRUE(source.FreeBuffer(other));
    // 22048 bytes are an eighth of a second where 176400 are a whole one: 44100 / 8 gives 5512
    // samples of 4 bytes.
    auto* small = static_cast<std::uint8_t*>(source.AllocBuffer(22048));
    EXPECT_NE(small, other) << "a large spare is not held for a small block";
    EXPECT_TRUE(source.FreeBuffer(small));
    // No address is expected here. The block only becomes the spare that the loop below must get
    // back three times in a row.
    auto* second = static_cast<std::uint8_t*>(source.AllocBuffer(176400));
    EXPECT_TRUE(source.FreeBuffer(second));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(source.AllocBuffer(176400), second) << "block " << i;
        EXPECT_TRUE(source.FreeBuffer(second));
    }
    // An address that did not come from AllocBuffer is refused with false, just as null is.
    int notABlock = 0;
    EXPECT_FALSE(source.FreeBuffer(&notABlock));
}

TEST(MusicDataFactory, ChoosesByExtension)
{
    test::TempDir dir;
    const auto wav = dir / "Song.WAV";
    test::WriteBytes(wav,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                            test::Chunk("data", test::Pattern(2352))})));
    struct Case {
        std::u16string path;
        bool wave;
    };
    // The test makes no files for the paths under /a, yet a source must come back for them. Only
    // the last extension of the file name counts, in either case: the ".wav" in "/a.wav/b.dsf"
    // belongs to a directory and the one in "b.wav.x" is not at the end, so neither gives the wave
    // source.
    const Case cases[] = {
        {Utf8ToUtf16(wav.string()), true},
        {u"/a/b.wav", true},
        {u"/a/b.Wav", true},
        {u"/a.wav/b.dsf", false},
        {u"/a/b.cue", false},
        {u"/a/b.CUE", false},
        {u"/a/b.mp3", false},
        {u"/a/noextension", false},
        {u"/a/b.wav.x", false},
    };
    for (const Case& c : cases) {
        auto source = CreateSourceForFile(c.path);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(dynamic_cast<CMusicDataWave*>(source.get()) != nullptr, c.wave)
            << Utf16ToUtf8(c.path);
    }
    OpenParams params;
    params.path = Utf8ToUtf16(wav.string());
    EXPECT_EQ(CreateSourceForFile(params.path)->Open(params), SourceResult::Ok)
        << "capital extension";

    // A file no reader claims: a source without a plug-in that cannot open.
    test::WriteBytes(dir / "x.xyz", test::Pattern(100));
    params.path = Utf8ToUtf16((dir / "x.xyz").string());
    auto unclaimed = CreateSourceForFile(params.path);
    // Creation succeeds even here; the failure shows only when the source is opened.
    ASSERT_NE(unclaimed, nullptr);
    EXPECT_EQ(unclaimed->Open(params), SourceResult::BadFormat);
}

TEST(MusicDataFactory, ChoosesByKind)
{
    std::unique_ptr<CMusicData> source;
    ASSERT_EQ(CreateSourceForKind(kSourceWave, nullptr, u"/x.wav", &source), SourceResult::Ok);
    EXPECT_NE(dynamic_cast<CMusicDataWave*>(source.get()), nullptr);
    for (std::int32_t kind : {kSourceCdda, kSourceMp3, kSourcePlugin}) {
        ASSERT_EQ(CreateSourceForKind(kind, nullptr, u"/x.dsf", &source), SourceResult::Ok) << kind;
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(dynamic_cast<CMusicDataWave*>(source.get()), nullptr);
    }
    // The variable still holds the source from the loop above, so the null check proves that a
    // refused kind clears the caller's pointer and does not leave the old source in it.
    for (std::int32_t kind : {0, 5, -1}) {
        EXPECT_EQ(CreateSourceForKind(kind, nullptr, u"/x.wav", &source), SourceResult::BadArgument)
            << kind;
        EXPECT_EQ(source, nullptr);
    }
    // With nowhere to put the source the call fails, even for a valid kind.
    EXPECT_EQ(CreateSourceForKind(kSourceWave, nullptr, u"/x.wav", nullptr),
              SourceResult::BadArgument);
}

// Every source writes the same fields of the caller's record over whatever it
// held, kind through end frame; path and file name only a source that knows
// the path; what comes after stays the caller's, but for the MP3 source's
// album and track number.
TEST(MusicDataFactory, EverySourceWritesTheSameTrackFields)
{
    test::TempDir dir;
    const auto wav = dir / "fields.wav";
    // 23520 bytes of 16-bit stereo are 5880 samples per channel, which is ten CD frames of 588.
    test::WriteBytes(wav,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                            test::Chunk("data", test::Pattern(2352 * 10))})));
    // A true knowsPath means the source writes its path and empties the file name; a true album
    // means it also writes the album and track number.
    struct Case {
        std::filesystem::path file;
        bool knowsPath;
        std::int32_t kind;
        bool album;
    };
    const Case cases[] = {
        {wav, true, kSourceWave, false},
        {test::Mp3Fixture("cbr.mp3"), false, kSourceMp3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const std::u16string path = Utf8ToUtf16(c.file.string());
        auto source = CreateSourceForFile(path, nullptr);
        ASSERT_NE(source, nullptr);
        OpenParams params;
        params.path = path;
        ASSERT_EQ(source->Open(params), SourceResult::Ok);
        // The blank record serves as the reference: the dirty one below must end up equal to it in
        // the fields that the source writes.
        TrackInfo fresh;
        ASSERT_EQ(source->GetTrackInfo(0, &fresh), SourceResult::Ok);

        TrackInfo used;
        used.path = u"/old/path";
        used.fileName = u"old name";
        used.sourceKind = 99;
        used.typeName = u"old type";
        used.dataSize = 12345;
        used.title = u"old title";
        used.artist = u"old artist";
        used.format.nChannels = 7;
        used.length = 999;
        used.startFrame = 77;
        used.endFrame = 888;
        used.unplayable = 5;
        used.album = u"old album";
        used.trackNumber = 42;
        ASSERT_EQ(source->GetTrackInfo(0, &used), SourceResult::Ok);
        EXPECT_EQ(used.path, c.knowsPath ? path : u"/old/path");
        EXPECT_EQ(used.fileName, c.knowsPath ? u"" : u"old name");
        EXPECT_EQ(used.sourceKind, c.kind);
        EXPECT_EQ(used.typeName, fresh.typeName);
        EXPECT_EQ(used.dataSize, fresh.dataSize);
        EXPECT_EQ(used.title, fresh.title);
        EXPECT_EQ(used.artist, fresh.artist);
        // The comparison covers the whole structure, so the channel count of 7 set above must be
        // gone as well.
        EXPECT_EQ(std::memcmp(&used.format, &fresh.format, sizeof(WAVEFORMATEX)), 0);
        EXPECT_EQ(used.length, fresh.length);
        EXPECT_EQ(used.startFrame, 0u);
        EXPECT_EQ(used.endFrame, fresh.endFrame);
        EXPECT_EQ(used.unplayable, 5u);
        // The wave source has to leave "old album" and 42 alone, while the MP3 source replaces
        // both with what it wrote into the blank record.
        EXPECT_EQ(used.album, c.album ? fresh.album : u"old album");
        EXPECT_EQ(used.trackNumber, c.album ? fresh.trackNumber : 42);
    }
}

}  // namespace
}  // namespace velmar
