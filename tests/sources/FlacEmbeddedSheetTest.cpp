/*
 * Checks how a cue sheet inside a FLAC file is found and turned into text. Small builders lay out
 * metadata blocks byte by byte. The first test gives block bodies straight to
 * FlacEmbeddedSheetText and compares the sheet text; the second writes whole file heads to disk
 * and checks which bodies ReadFlacSheetBlocks brings back. Both include damaged input, which must
 * give nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/FlacEmbeddedSheet.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, highest first; n is 3 for block lengths and 8 for sample offsets.
void Be(Bytes& out, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Comment blocks keep the little-endian lengths of Vorbis comments, unlike the other numbers in a
// FLAC file.
void Le32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Offsets count samples, not CD frames, and an index offset is added to that of its track.
struct SheetTrack {
    std::uint64_t offset;
    std::uint8_t number;
    bool audio;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> indexes;  // offset in the track, number
};

// A CUESHEET block body laid out as the FLAC format has it.
Bytes CueSheetBlock(const std::vector<SheetTrack>& tracks)
{
    Bytes out(128, 0);    // catalog number
    Be(out, 88200, 8);    // lead-in
    out.push_back(0x80);  // a CD
    out.resize(out.size() + 258, 0);
    out.push_back(static_cast<std::uint8_t>(tracks.size()));
    for (const SheetTrack& t : tracks) {
        Be(out, t.offset, 8);
        out.push_back(t.number);
        out.resize(out.size() + 12, 0);  // ISRC
        // The top bit set marks a track that is not audio.
        out.push_back(t.audio ? 0 : 0x80);
        out.resize(out.size() + 13, 0);
        out.push_back(static_cast<std::uint8_t>(t.indexes.size()));
        for (const auto& [offset, number] : t.indexes) {
            Be(out, offset, 8);
            out.push_back(number);
            out.resize(out.size() + 3, 0);
        }
    }
    return out;
}

// The body starts with a vendor string, here three letters, which a reader must step over by its
// length to reach the entry count.
Bytes Comments(const std::vector<std::string>& entries)
{
    Bytes out;
    Le32(out, 3);
    out.insert(out.end(), {'v', 'e', 'n'});
    Le32(out, static_cast<std::uint32_t>(entries.size()));
    for (const std::string& e : entries) {
        Le32(out, static_cast<std::uint32_t>(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

TEST(FlacEmbeddedSheet, SheetTextFromTheBlockOrTheComment)
{
    // At 44100 Hz a CD frame is 44100 / 75 = 588 samples. Track 2 starts at frame 300, so its
    // index 0 is 00:04:00, and index 1, 75 frames later, is 00:05:00. The data track and the
    // lead-out leave no lines in the text.
    const Bytes block = CueSheetBlock({
        {0, 1, true, {{0, 1}}},
        {588 * 300, 2, true, {{0, 0}, {588 * 75, 1}}},
        {588 * 600, 3, false, {{0, 1}}},  // a data track
        {588 * 900, 170, true, {}},       // the lead-out
    });
    const std::string commentSheet =
        "REM from the ripper\r\nPERFORMER \"Bj\xC3\xB6rk\"\r\nFILE \"disc.wav\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"Un\"\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"Deux\"\r\n    INDEX 01 00:05:00\r\n";
    // The name holds a double quote, so the FILE line quotes it with single ones.
    const std::u16string kBlockSheet =
        u"FILE 'd \"1\".flac' WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        u"TRACK 02 AUDIO\nINDEX 00 00:04:00\nINDEX 01 00:05:00\n";
    struct Case {
        const char* what;
        FlacSheetBlocks blocks;
        std::optional<std::u16string> text;
    };
    // A comment sheet with tracks wins over the block and keeps its own PERFORMER; the ARTIST
    // entry is used only for text made from the block. At 96000 Hz a frame is 1280 samples, so
    // offset 192000 is frame 150, or 00:02:00. The five bytes cut off belong to the lead-out, so
    // damage there rejects the block too.
    const std::vector<Case> cases = {
        {"the block, in CD frames, with the artist",
         {44100, block, Comments({"TITLE=x", "artist=Ana"})},
         u"PERFORMER \"Ana\"\n" + kBlockSheet},
        {"the comment's sheet, its FILE line naming the image",
         {44100, block, Comments({"ARTIST=Ana", "cuesheet=" + commentSheet})},
         u"REM from the ripper\nPERFORMER \"Björk\"\nFILE 'd \"1\".flac' WAVE\n"
         u"  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n"
         u"  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 01 00:05:00\n"},
        {"a comment without tracks leaves the block",
         {44100, block, Comments({"CUESHEET=REM nothing"})},
         kBlockSheet},
        {"another rate in its own frames",
         {96000, CueSheetBlock({{0, 1, true, {{0, 1}}}, {96000 * 2, 2, true, {{0, 1}}}}), {}},
         u"FILE 'd \"1\".flac' WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         u"TRACK 02 AUDIO\nINDEX 01 00:02:00\n"},
        {"no sheet at all", {44100, {}, Comments({"TITLE=x"})}, std::nullopt},
        {"a block cut short", {44100, Bytes(block.begin(), block.end() - 5), {}}, std::nullopt},
        {"no rate", {0, block, {}}, std::nullopt},
        {"only the lead-out", {44100, CueSheetBlock({{0, 170, true, {}}}), {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FlacEmbeddedSheetText(c.blocks, u"d \"1\".flac"), c.text);
    }
}

// The length leaves out the four header bytes, and the top bit of the first byte marks the last
// block: type 5 becomes 0x85.
Bytes Block(std::uint8_t type, const Bytes& body, bool last)
{
    Bytes out{static_cast<std::uint8_t>(type | (last ? 0x80 : 0))};
    Be(out, body.size(), 3);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The rate takes 20 bits from byte 10 on, the last four in the upper half of byte 12. 44100 is
// 0xAC44 and is stored as 0A C4 40.
Bytes StreamInfo(std::uint32_t rate)
{
    Bytes body(34, 0);
    body[10] = static_cast<std::uint8_t>(rate >> 12);
    body[11] = static_cast<std::uint8_t>(rate >> 4);
    body[12] = static_cast<std::uint8_t>((rate & 0xF) << 4);
    return body;
}

// The head of the file is walked block by block; only what a sheet needs is
// kept, and a head that does not add up gives nothing.
TEST(FlacEmbeddedSheet, MetadataBlocksOfTheFile)
{
    const Bytes sheet = CueSheetBlock({{0, 1, true, {{0, 1}}}});
    const Bytes comments = Comments({"CUESHEET=x"});
    const Bytes magic{'f', 'L', 'a', 'C'};
    auto join = [](std::vector<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // These blocks are well formed, end in a proper last block and take only about 8 kB, yet the
    // result must be nothing.
    Bytes manyBlocks = join({magic, Block(0, StreamInfo(44100), false)});
    for (int i = 0; i < 2000; ++i)
        manyBlocks = join({manyBlocks, Block(1, {}, false)});
    manyBlocks = join({manyBlocks, Block(1, {}, true)});
    struct Case {
        const char* what;
        Bytes file;
        bool read;
    };
    // With the 16000-byte picture, the sheet's body runs from byte 16079 to 16523, across offset
    // 16384. That picture size has to move along if the reader's first read changes. The block
    // past the end claims 0x900 = 2304 bytes and has none.
    const std::vector<Case> cases = {
        {"all three and a picture",
         join({magic, Block(0, StreamInfo(96000), false), Block(6, Bytes(100, 7), false),
               Block(4, comments, false), Block(5, sheet, true), Bytes(50, 0)}),
         true},
        // The blocks after it lie past the first read of the file, or across its end.
        {"a picture larger than the first read",
         join({magic, Block(0, StreamInfo(96000), false), Block(6, Bytes(40000, 7), false),
               Block(4, comments, false), Block(5, sheet, true), Bytes(50, 0)}),
         true},
        {"a sheet across the end of the first read",
         join({magic, Block(0, StreamInfo(96000), false), Block(4, comments, false),
               Block(6, Bytes(16000, 7), false), Block(5, sheet, true), Bytes(50, 0)}),
         true},
        {"no FLAC", join({Bytes{'R', 'I', 'F', 'F'}, Block(0, StreamInfo(44100), true)}), false},
        {"a block past the end",
         join({magic, Block(0, StreamInfo(44100), false), Bytes{5, 0, 9, 0}}), false},
        {"no last block", join({magic, Block(0, StreamInfo(44100), false)}), false},
        {"thousands of blocks", manyBlocks, false},
        {"empty", {}, false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = dir / "x.flac";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.file.data()),
                   static_cast<std::streamsize>(c.file.size()));
        const std::optional<FlacSheetBlocks> blocks =
            ReadFlacSheetBlocks(PathToUtf16(path.string()));
        // This must stop the test on a mismatch, because the checks below dereference the
        // optional. They compare with fixed values, so each readable case needs the 96000 rate and
        // these same two bodies.
        ASSERT_EQ(blocks.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(blocks->sampleRate, 96000u);
            EXPECT_EQ(blocks->comments, comments);
            EXPECT_EQ(blocks->cueSheet, sheet);
        }
    }
    // A file that does not exist gives an empty result, not an exception.
    EXPECT_FALSE(ReadFlacSheetBlocks(PathToUtf16((dir / "gone.flac").string())));
}

}  // namespace
}  // namespace velmar
