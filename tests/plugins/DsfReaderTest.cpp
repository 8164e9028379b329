/*
 * Checks the DSF reader against images built from known DSD streams: the words it delivers, the
 * sizes it reports, the headers it turns down and the ID3 tags it finds. Each test makes a stream,
 * lets BuildDsf wrap it, opens the image and compares ranges with ExpectedNative or ExpectedDop
 * for the same stream. The output mode decides the arithmetic throughout: a native word carries 4
 * DSD bytes of a channel and a DoP word 2, while both take 4 bytes in the output.
 */
#include <cstring>

#include "plugins/DsdFixtures.h"
#include "plugins/PluginTestHelpers.h"

namespace velmar::test {
namespace {

// Whole-file reads in both modes, from a file and from memory, for several layouts.
TEST(DsfReader, DeliversTheStreamInBothModes)
{
    struct Case {
        std::size_t channels;
        std::uint32_t rate;
        std::size_t bytes;  // per channel; not a whole number of blocks
    };
    TempDir dir;
    // The byte counts are multiples of 4, so neither mode leaves a partial word, yet none is a
    // multiple of 4096, so the last block is part filled. The first case has 13288 bytes per
    // channel, which is 3322 native or 6644 DoP words.
    for (const Case& c :
         {Case{2, 2822400, 3 * 4096 + 1000}, Case{6, 2822400, 4096 + 12}, Case{2, 5644800, 20000},
          Case{1, 2822400, 5000}, Case{8, 2822400, 9000}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.rate);
        const DsdStream s = MakeStream(c.channels, c.bytes, c.rate);
        const auto image = BuildDsf(s);
        WriteBytes(dir / "f.dsf", image);
        for (bool native : {true, false}) {
            const std::size_t bpw = native ? 4 : 2;
            const std::size_t words = c.bytes / bpw;
            OpenedPlugin fromMemory = OpenImage(Reader::Dsf, image, native);
            PluginPtr fromFile = MakePlugin(Reader::Dsf);
            ASSERT_EQ(fromFile->SetOutputMode(native ? 1 : 0), kPluginOk);
            ASSERT_EQ(fromFile->OpenFile((dir / "f.dsf").u16string().c_str()), kPluginOk);
            // The memory and file paths must give identical answers, so both plug-ins go through
            // the same checks.
            for (CPlayerPluginIF* p : {fromMemory.get(), fromFile.get()}) {
                ASSERT_EQ(TotalSamples(*p), std::int32_t(words));
                std::uint32_t size = 0;
                ASSERT_EQ(p->GetDataSize(&size), kPluginOk);
                // Words are 4 bytes wide in both modes, so DoP output is twice the size of native
                // output for the same stream.
                EXPECT_EQ(size, words * c.channels * 4);
                const auto expected =
                    native ? ExpectedNative(s, 0, words) : ExpectedDop(s, 0, words);
                // The zero fill of the last block is never delivered.
                EXPECT_EQ(ReadRange(*p, 0, std::int32_t(words) - 1), expected);
                // A range reaching 5000 words past the end is clipped to the words that exist and
                // is not an error.
                EXPECT_EQ(ReadRange(*p, 0, std::int32_t(words) + 5000), expected);
            }
        }
    }
}

TEST(DsfReader, RangesInsideAndAcrossBlocks)
{
    // 20480 bytes per channel make 5120 native words (0 to 5119) or 10240 DoP words. One 4096-byte
    // block holds 1024 native or 2048 DoP words, which is what the ranges below are measured
    // against.
    const DsdStream s = MakeStream(2, 5 * 4096, 2822400);
    const auto image = BuildDsf(s);
    struct Case {
        bool native;
        std::int32_t first, last;
    };
    // Native 1000 to 3000 starts in the first block and ends in the third, since blocks begin at
    // words 1024 and 2048. DoP 2048 to 4095 is exactly the second block, and 10239 alone is the
    // last word.
    const Case cases[] = {
        {true, 0, 0},        {true, 2048, 2048 + 99},  // a block multiple, ends inside a block
        {true, 1000, 3000},  // starts and ends inside blocks, crosses groups
        {true, 4000, 5119},  // up to the last word
        {false, 2048, 4095}, {false, 0, 10239},       {false, 777, 9000}, {false, 10239, 10239},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.native << " " << c.first << ".." << c.last);
        OpenedPlugin p = OpenImage(Reader::Dsf, image, c.native);
        const std::size_t count = std::size_t(c.last - c.first + 1);
        EXPECT_EQ(ReadRange(*p, c.first, c.last),
                  c.native ? ExpectedNative(s, c.first, count) : ExpectedDop(s, c.first, count));
    }
    // A range that begins past the end delivers nothing.
    OpenedPlugin p = OpenImage(Reader::Dsf, image, true);
    EXPECT_TRUE(ReadRange(*p, 5120, 6000).empty());
}

TEST(DsfReader, BitsAreReversedWithinEveryByte)
{
    // One channel whose stream starts with 0x01 0x80 0xF0 0x0F: stored reversed.
    DsdStream s = MakeStream(1, 4096, 2822400);
    s.channels[0][0] = 0x01;
    s.channels[0][1] = 0x80;
    s.channels[0][2] = 0xF0;
    s.channels[0][3] = 0x0F;
    const auto image = BuildDsf(s);
    // The audio begins at byte 92, after the data chunk's 12-byte header at 80. The first stream
    // byte 0x01 is stored as 0x80, and the third, 0xF0, as 0x0F.
    EXPECT_EQ(image[92], 0x80);  // the file holds the earliest sample in bit 0
    EXPECT_EQ(image[94], 0x0F);
    OpenedPlugin p = OpenImage(Reader::Dsf, image, true);
    const auto w = ReadRange(*p, 0, 0);
    EXPECT_EQ(w, (std::vector<std::uint8_t>{0x01, 0x80, 0xF0, 0x0F}));

    // Eight bits per sample keep the earliest sample in bit 7: no reversal.
    DsfOptions msb;
    // The stored bit order follows this field, so the same stream must come out unchanged although
    // its bytes are laid down differently.
    msb.bitsPerSample = 8;
    OpenedPlugin q = OpenImage(Reader::Dsf, BuildDsf(s, msb), true);
    EXPECT_EQ(TotalSamples(*q), 1024);
    EXPECT_EQ(ReadRange(*q, 0, 1023), ExpectedNative(s, 0, 1024));
}

TEST(DsfReader, DataSizeFromSampleCount)
{
    // 1000000 one-bit samples on 2 channels: 250000 bytes, 31250 native words.
    const DsdStream s = MakeStream(2, 125000, 2822400);
    DsfOptions options;
    // This equals the default count, 125000 bytes times 8 bits, spelled out so that the expected
    // sizes can be followed by hand.
    options.sampleCount = 1000000;
    OpenedPlugin p = OpenImage(Reader::Dsf, BuildDsf(s, options), true);
    EXPECT_EQ(TotalSamples(*p), 31250);
    std::uint32_t size = 0;
    ASSERT_EQ(p->GetDataSize(&size), kPluginOk);
    EXPECT_EQ(size, 250000u);
    // The mode changes on a plug-in that is already open, and the totals must follow without
    // reopening: 1000000 / 16 is 62500 words, times 2 channels and 4 bytes is 500000.
    ASSERT_EQ(p->SetOutputMode(kOutputDsdOverPcm), kPluginOk);
    EXPECT_EQ(TotalSamples(*p), 62500);
    ASSERT_EQ(p->GetDataSize(&size), kPluginOk);
    EXPECT_EQ(size, 500000u);
}

// Headers outside what the reader takes read as empty files.
TEST(DsfReader, HeadersThatDoNotMatchReadAsEmpty)
{
    // The total is in native words: 4096 bytes per channel give 1024 when the header is accepted
    // and 0 when it is not.
    struct Case {
        const char* what;
        DsfOptions options;
        std::size_t channels = 2;
        std::int32_t total;
    };
    // Starts from default options and changes one field, so each refusal can be traced to that
    // field alone.
    auto with = [](auto change) {
        DsfOptions o;
        change(o);
        return o;
    };
    // The 8 and 9 channel rows sit on either side of the upper limit. The channel field rows keep
    // a two-channel stream and falsify just the header.
    const Case cases[] = {
        {"8 channels", {}, 8, 1024},
        {"1 channel", {}, 1, 1024},
        {"9 channels", {}, 9, 0},
        {"channel field 0", with([](DsfOptions& o) { o.channelsField = 0; }), 2, 0},
        {"channel field 70000", with([](DsfOptions& o) { o.channelsField = 70000; }), 2, 0},
        {"bits 0", with([](DsfOptions& o) { o.bitsPerSample = 0; }), 2, 0},
        {"bits 2", with([](DsfOptions& o) { o.bitsPerSample = 2; }), 2, 0},
        {"bits 16", with([](DsfOptions& o) { o.bitsPerSample = 16; }), 2, 0},
        {"block 2048", with([](DsfOptions& o) { o.blockSize = 2048; }), 2, 0},
        {"block 0", with([](DsfOptions& o) { o.blockSize = 0; }), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = BuildDsf(MakeStream(c.channels, 4096, 2822400), c.options);
        OpenedPlugin p = OpenImage(Reader::Dsf, image, true);
        EXPECT_EQ(TotalSamples(*p), c.total);
        // Starts at 1 so that a size of 0 proves the call wrote its result.
        std::uint32_t size = 1;
        EXPECT_EQ(p->GetDataSize(&size), kPluginOk);
        EXPECT_EQ(size, std::uint32_t(c.total) * c.channels * 4);
        const auto data = ReadRange(*p, 0, 4095);
        EXPECT_EQ(data.size(), std::size_t(c.total) * c.channels * 4);
    }

    // Broken chunk identifiers.
    for (std::size_t at : {0u, 28u, 80u}) {
        auto image = BuildDsf(MakeStream(2, 4096, 2822400));
        // The chunks start at 0, 28 and 80, so each pass spoils the identifier of one of them and
        // leaves the rest intact.
        image[at] = 'x';
        OpenedPlugin p = OpenImage(Reader::Dsf, image, true);
        EXPECT_EQ(TotalSamples(*p), 0) << at;
    }
}

TEST(DsfReader, TruncatedFileAndOversizedSampleCount)
{
    const DsdStream s = MakeStream(2, 4 * 4096, 2822400);
    auto image = BuildDsf(s);
    // Cut into the third group: two whole groups stay readable.
    image.resize(92 + 2 * 8192 + 5000);
    // A group is one 4096-byte block per channel, 8192 bytes here. The 5000 bytes left over hold
    // the first channel's block but just 904 bytes of the second's, so the group is dropped and 2
    // * 4096 / 4 = 2048 words remain.
    OpenedPlugin p = OpenImage(Reader::Dsf, image, true);
    EXPECT_EQ(TotalSamples(*p), 2048);
    EXPECT_EQ(ReadRange(*p, 0, 4095), ExpectedNative(s, 0, 2048));

    // A sample count far beyond the data, even one whose size overflows.
    for (std::int64_t count : {std::int64_t(1) << 40, INT64_MAX}) {
        DsfOptions options;
        options.sampleCount = count;
        OpenedPlugin q = OpenImage(Reader::Dsf, BuildDsf(s, options), true);
        EXPECT_EQ(TotalSamples(*q), 4096);
        // The range 0 to INT32_MAX spans 2147483648 words, one more than a 32-bit signed count can
        // hold, so the reader must clip without computing the length in that type.
        EXPECT_EQ(ReadRange(*q, 0, INT32_MAX), ExpectedNative(s, 0, 4096));
    }
}

TEST(DsfReader, Id3TagsOfVersionsAndHeaders)
{
    // Encoding 0 is Latin-1 and 3 is UTF-8, so the artist frame shows that the encoding byte
    // reaches the encArtist entry.
    const std::vector<Id3FrameSpec> frames = {
        TextFrame("TIT2", 0, "Title"), TextFrame("TPE1", 3, "Artist"),
        TextFrame("TALB", 0, "Album"), TextFrame("TRCK", 0, "7")};
    struct Case {
        const char* what;
        Id3Tag tag;
        bool found;
    };
    auto tag = [&](int version, std::uint32_t ext, std::uint32_t padding) {
        Id3Tag t;
        t.version = version;
        t.frames = frames;
        t.extendedSize = ext;
        t.padding = padding;
        return t;
    };
    // Version 3 accepts extended header sizes 6 and 10; a size of 8 makes the whole tag count as
    // absent, as does version 2.
    const Case cases[] = {
        {"v3", tag(3, 0, 0), true},
        {"v3 with padding", tag(3, 0, 100), true},
        {"v3 extended 6", tag(3, 6, 64), true},
        {"v3 extended 10", tag(3, 10, 0), true},
        {"v4", tag(4, 0, 0), true},
        {"v4 extended 40", tag(4, 40, 0), true},
        {"v2 ignored", tag(2, 0, 0), false},
        {"v3 extended 8 refused", tag(3, 8, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DsfOptions options;
        options.id3 = BuildId3(c.tag);
        const DsdStream s = MakeStream(2, 4096, 2822400);
        OpenedPlugin p = OpenImage(Reader::Dsf, BuildDsf(s, options), true);
        const PluginMetadata* table = nullptr;
        ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
        if (c.found) {
            EXPECT_EQ(table->at("Title"), "Title");
            EXPECT_EQ(table->at("Artist"), "Artist");
            EXPECT_EQ(table->at("encArtist"), "ENC_UTF-8");
            EXPECT_EQ(table->at("Album"), "Album");
            EXPECT_EQ(table->at("Track"), "7");
        } else {
            // A refused tag leaves no entries at all, not even encoding ones.
            EXPECT_TRUE(table->empty());
        }
        // The audio is unaffected by the tag.
        EXPECT_EQ(ReadRange(*p, 0, 1023), ExpectedNative(s, 0, 1024));
    }
}

TEST(DsfReader, Id3FramesSkippedOrCut)
{
    // Compressed, encrypted and grouped frames are passed over; the walk goes on.
    Id3Tag v3;
    v3.frames = {TextFrame("TIT2", 0, "Packed"), TextFrame("TXXX", 0, "other"),
                 TextFrame("TPE1", 0, "Plain"), TextFrame("TIT2", 0, "Later")};
    // The compression bit sits elsewhere in each version: 0x80 in version 3 and 0x08 in version 4.
    // The v4 copy inherits 0x80 and has it replaced below.
    v3.frames[0].flags2 = 0x80;
    Id3Tag v4 = v3;
    v4.version = 4;
    v4.frames[0].flags2 = 0x08;
    for (const Id3Tag& t : {v3, v4}) {
        DsfOptions options;
        options.id3 = BuildId3(t);
        OpenedPlugin p =
            OpenImage(Reader::Dsf, BuildDsf(MakeStream(2, 4096, 2822400), options), true);
        const PluginMetadata* table = nullptr;
        ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
        // The second TIT2 supplies the title because the flagged first one was skipped, not
        // because later frames override earlier ones.
        EXPECT_EQ(table->at("Title"), "Later");
        EXPECT_EQ(table->at("Artist"), "Plain");
    }

    // A frame whose size runs past the tag ends the walk; what came before stays.
    Id3Tag broken;
    broken.frames = {TextFrame("TPE1", 0, "Kept"), TextFrame("TIT2", 0, "Lost")};
    DsfOptions options;
    options.id3 = BuildId3(broken);
    // 10 bytes of tag header, 10 of the first frame's header, 5 of its body (the encoding byte and
    // "Kept") and 4 of the second identifier lead to byte 29. Setting the top byte there makes the
    // size 0x7F000005.
    const std::size_t sizeAt = 10 + 10 + 5 + 4;  // second frame's size field
    options.id3[sizeAt] = 0x7F;
    OpenedPlugin p = OpenImage(Reader::Dsf, BuildDsf(MakeStream(2, 4096, 2822400), options), true);
    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    EXPECT_EQ(table->count("Title"), 0u);
    EXPECT_EQ(table->at("Artist"), "Kept");

    // A metadata offset past the end of the file finds nothing.
    auto image = BuildDsf(MakeStream(2, 4096, 2822400));
    // Bytes 20 to 27 hold the metadata offset, little-endian. With no tag they were 0; now they
    // read 0x7F000000000000FF, huge but still positive as a signed number.
    image[20] = 0xFF;
    image[27] = 0x7F;
    OpenedPlugin q = OpenImage(Reader::Dsf, image, true);
    // The buffers and encodings start non-zero so that the zeros checked below must have been
    // written by GetTags.
    std::uint8_t title[8] = {1}, artist[8] = {1}, te = 5, ae = 5;
    ASSERT_EQ(q->GetTags(title, 8, &te, artist, 8, &ae), kPluginOk);
    EXPECT_EQ(title[0], 0);
    EXPECT_EQ(te, 0);
    EXPECT_EQ(TotalSamples(*q), 1024);
}

}  // namespace
}  // namespace velmar::test
