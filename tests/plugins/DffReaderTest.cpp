/*
 * Checks the DFF reader against images built in memory. The tests wrap a pseudo-random stream from
 * MakeStream with BuildDff, in some cases alter bytes of the result, and compare what the plug-in
 * delivers with words computed from the same stream. Ranges given to ReadRange include both ends
 * and count words: 4 bytes per channel in native mode, 2 in DoP mode.
 */
#include <cstring>

#include "plugins/DsdFixtures.h"
#include "plugins/PluginTestHelpers.h"

namespace velmar::test {
namespace {

std::string MetaOr(const PluginMetadata& table, const char* key)
{
    const auto it = table.find(key);
    return it == table.end() ? std::string("<none>") : it->second;
}

TEST(DffReader, DeliversTheStreamInBothModes)
{
    TempDir dir;
    for (std::size_t channels : {1u, 2u, 6u}) {
        for (std::uint32_t rate : {2822400u, 5644800u}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << rate);
            const DsdStream s = MakeStream(channels, 30001, rate);
            const auto image = BuildDff(s);
            WriteBytes(dir / "f.dff", image);
            for (bool native : {true, false}) {
                // The division drops a partial word at the end: 30001 bytes per channel give 7500
                // native words or 15000 DoP words, with one byte left over in both modes.
                const std::size_t words = s.Bytes() / (native ? 4 : 2);
                PluginPtr p = MakePlugin(Reader::Dff);
                ASSERT_EQ(p->SetOutputMode(native ? 1 : 0), kPluginOk);
                ASSERT_EQ(p->OpenFile((dir / "f.dff").u16string().c_str()), kPluginOk);
                ASSERT_EQ(TotalSamples(*p), std::int32_t(words));
                const auto expected =
                    native ? ExpectedNative(s, 0, words) : ExpectedDop(s, 0, words);
                EXPECT_EQ(ReadRange(*p, 0, std::int32_t(words) - 1), expected);
                // Any word may start a range.
                EXPECT_EQ(ReadRange(*p, 13, 99),
                          native ? ExpectedNative(s, 13, 87) : ExpectedDop(s, 13, 87));
                OpenedPlugin m = OpenImage(Reader::Dff, image, native);
                EXPECT_EQ(ReadRange(*m, 0, std::int32_t(words) - 1), expected);
            }
        }
    }
}

TEST(DffReader, ThreeWordsAtWordFiveComeFromOffsetForty)
{
    const DsdStream s = MakeStream(2, 256, 2822400);
    auto image = BuildDff(s);
    OpenedPlugin p = OpenImage(Reader::Dff, image, true);
    // A word holds 4 bytes for each of the 2 channels, so word 5 starts at 5 * 8 = 40 and three
    // words make 24 bytes.
    const auto words = ReadRange(*p, 5, 7);
    ASSERT_EQ(words.size(), 24u);
    // The raw bytes at the sound data's offset 40.
    const std::size_t chunk = FindChunk(image, "DSD ", 512);
    ASSERT_NE(chunk, 0u);
    // Skips the 4-byte identifier and the 8-byte size. The file alternates channels byte by byte
    // while the output groups 4 bytes per channel, so channel 0 of word 5 comes from offsets 40,
    // 42, 44 and 46.
    const std::uint8_t* data = &image[chunk + 12];
    EXPECT_EQ(words[0], data[40]);  // channel 0, first byte of word 5
    EXPECT_EQ(words[1], data[42]);
    EXPECT_EQ(words[4], data[41]);  // channel 1
    EXPECT_EQ(words, ExpectedNative(s, 5, 3));
}

TEST(DffReader, TextsFromChunksAndId3)
{
    struct Case {
        const char* what;
        DffOptions options;
        std::string title, artist, album, encTitle;
    };
    Id3Tag id3;
    id3.frames = {TextFrame("TIT2", 3, "Id3 Title"), TextFrame("TPE1", 3, "Id3 Artist")};
    auto opts = [](std::string artist, std::string title,
                   std::vector<std::pair<std::uint16_t, std::string>> comments,
                   std::vector<std::uint8_t> tag) {
        DffOptions o;
        o.artist = std::move(artist);
        o.title = std::move(title);
        o.comments = std::move(comments);
        o.id3 = std::move(tag);
        return o;
    };
    // "Odd" makes a 7-byte DIAR body, which is followed by a pad byte; DITI is found only if that
    // byte is skipped. Comments of type 0 supply the album and the last one wins, while type 1 is
    // passed over. ID3 frames replace title and artist, but the album still comes from the comment
    // because this tag has no frame for it.
    const Case cases[] = {
        {"DIAR and DITI", opts("Odd", "Even", {}, {}), "Even", "Odd", "<none>", "ENC_SYSTEM"},
        {"odd DIAR then DITI", opts("Artist5", "T", {}, {}), "T", "Artist5", "<none>",
         "ENC_SYSTEM"},
        {"two general comments", opts("", "", {{0, "First"}, {1, "Channel"}, {0, "Second"}}, {}),
         "<none>", "<none>", "Second", "<none>"},
        {"ID3 after the data wins",
         opts("Chunk Artist", "Chunk Title", {{0, "Alb"}}, BuildId3(id3)), "Id3 Title",
         "Id3 Artist", "Alb", "ENC_UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DsdStream s = MakeStream(2, 4000, 2822400);
        OpenedPlugin p = OpenImage(Reader::Dff, BuildDff(s, c.options), true);
        const PluginMetadata* table = nullptr;
        ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
        EXPECT_EQ(MetaOr(*table, "Title"), c.title);
        EXPECT_EQ(MetaOr(*table, "Artist"), c.artist);
        EXPECT_EQ(MetaOr(*table, "Album"), c.album);
        EXPECT_EQ(MetaOr(*table, "encTitle"), c.encTitle);
        // The sound data are found at the right place whatever follows them.
        EXPECT_EQ(ReadRange(*p, 0, 999), ExpectedNative(s, 0, 1000));
    }
}

TEST(DffReader, TextLongerThanItsChunkIsCutAtTheChunk)
{
    DffOptions o;
    o.artist = "Artist name";
    o.title = "Title";
    const DsdStream s = MakeStream(2, 400, 2822400);
    auto image = BuildDff(s, o);
    // Claim 4000 bytes for the DIAR text; the chunk holds only 11.
    std::size_t at = 0;
    for (std::size_t i = 0; i + 4 < image.size(); ++i) {
        if (std::memcmp(&image[i], "DIAR", 4) == 0)
            at = i + 12;
    }
    ASSERT_NE(at, 0u);
    // The big-endian text count starts at offset 12 of the chunk; 0x0FA0 in its low two bytes is
    // 4000. The chunk's own size stays intact, which is why DITI and the sound can still be found
    // after it.
    image[at + 2] = 0x0F;
    image[at + 3] = 0xA0;
    OpenedPlugin p = OpenImage(Reader::Dff, image, true);
    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    EXPECT_EQ(MetaOr(*table, "Artist"), "Artist name");
    EXPECT_EQ(MetaOr(*table, "Title"), "Title");
    EXPECT_EQ(ReadRange(*p, 0, 99), ExpectedNative(s, 0, 100));
}

TEST(DffReader, DstCompressedFileReadsAsEmpty)
{
    DffOptions o;
    o.dst = true;
    o.title = "Compressed";
    OpenedPlugin p = OpenImage(Reader::Dff, BuildDff(MakeStream(2, 400, 2822400), o), true);
    EXPECT_EQ(TotalSamples(*p), 0);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    std::uint32_t size = 1;
    EXPECT_EQ(p->GetDataSize(&size), kPluginOk);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(ReadRange(*p, 0, 10).empty());
    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    EXPECT_EQ(MetaOr(*table, "Title"), "Compressed");
}

TEST(DffReader, UntrustedSizes)
{
    const DsdStream s = MakeStream(2, 4000, 2822400);
    const auto good = BuildDff(s);
    const std::size_t dsd = FindChunk(good, "DSD ", 8000);
    ASSERT_NE(dsd, 0u);

    // A truncated file plays what it holds.
    auto cut = good;
    // Keeps 1001 bytes per channel: 250 native words use 1000 and the odd byte is dropped. Asking
    // for words 0 to 1000 then gives just those 250.
    cut.resize(dsd + 12 + 2 * 1001);
    OpenedPlugin p = OpenImage(Reader::Dff, cut, true);
    EXPECT_EQ(TotalSamples(*p), 250);
    EXPECT_EQ(ReadRange(*p, 0, 1000), ExpectedNative(s, 0, 250));

    // A sound chunk size that overflows every offset.
    auto huge = good;
    // Sets all 64 size bits. The reader must limit the chunk to the bytes present: 4000 per
    // channel, or 2000 DoP words.
    std::memset(&huge[dsd + 4], 0xFF, 8);
    OpenedPlugin q = OpenImage(Reader::Dff, huge, false);
    EXPECT_EQ(TotalSamples(*q), 2000);
    EXPECT_EQ(ReadRange(*q, 0, 1999), ExpectedDop(s, 0, 2000));

    // A property chunk size past the end, or overflowing: still no crash, no data.
    for (std::uint8_t fill : {0x7F, 0xFF}) {
        auto bad = good;
        const std::size_t fs = FindChunk(bad, "FS  ", 4);
        ASSERT_NE(fs, 0u);
        // Filling with 0x7F gives a size that is huge but positive as a signed number; 0xFF gives
        // one that reads as -1.
        std::memset(&bad[fs + 4], fill, 8);
        OpenedPlugin r = OpenImage(Reader::Dff, bad, true);
        EXPECT_EQ(TotalSamples(*r), 0);
    }

    // An FS chunk of 2 bytes gives no rate: the file is empty, the walk goes on.
    {
        auto small = good;
        const std::size_t fs = FindChunk(small, "FS  ", 4);
        // Offset 11 is the lowest byte of the big-endian size, so this turns 4 into 2.
        small[fs + 11] = 2;
        OpenedPlugin r = OpenImage(Reader::Dff, small, true);
        EXPECT_EQ(TotalSamples(*r), 0);
    }

    // Channel counts of 0 or more than 8.
    for (std::int64_t channels : {0, 9, 65535}) {
        DffOptions o;
        // Overrides only the count in CHNL; the two channel identifiers and the sound data stay as
        // they were.
        o.channelsField = channels;
        OpenedPlugin r = OpenImage(Reader::Dff, BuildDff(s, o), true);
        EXPECT_EQ(TotalSamples(*r), 0) << channels;
        WAVEFORMATEX f{};
        ASSERT_EQ(r->GetFormat(&f), kPluginOk);
        EXPECT_EQ(f.nChannels, 0);
    }
}

}  // namespace
}  // namespace velmar::test
