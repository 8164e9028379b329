/*
 * Feeds hand-built ID3 tags to the version 1, version 2 and in-memory chunk readers and checks the
 * texts, track number, gapless values, offset and size they report. The fixture writes the bytes
 * to a file in a temporary folder, opens its one reader on that file and passes the file's full
 * length; tests that need another offset or a false length call the reader function themselves.
 * Some tests reuse one record across calls, so an empty field after an earlier success also shows
 * that the call clears the record. The last test needs no file and walks a span of bytes.
 */
#include <gtest/gtest.h>

#include "platform/TextConvert.h"
#include "sources/Id3Tags.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

using test::Bytes;
using test::Id3Frame;
using test::Join;
using test::TextBody;
using test::TextBytes;

// A literal passed here ends at its first zero byte, because it becomes a string_view by its C
// length. A zero byte inside a body therefore has to be joined as a piece of its own, as the
// gapless comment does.
Bytes Latin(std::string_view s)
{
    return TextBytes(s);
}

class Id3TagsTest : public ::testing::Test {
protected:
    // Text conversion may depend on the process locale, so the tests pin a UTF-8 one. TearDown
    // removes the variable rather than putting back an earlier value.
    void SetUp() override { ::setenv("LC_ALL", "en_US.UTF-8", 1); }
    void TearDown() override { ::unsetenv("LC_ALL"); }

    // Writes the bytes and opens a reader on them.
    CSmartFileReader& Open(const Bytes& bytes)
    {
        // The name is the same for each call, so a second Open in one test replaces the first file
        // and moves the shared reader to the new bytes. Results that depend on the old file must
        // be checked before that.
        const auto path = dir_ / "t.mp3";
        test::WriteBytes(path, bytes);
        EXPECT_TRUE(reader_.Open(Utf8ToUtf16(path.string())));
        return reader_;
    }
    // The tag is expected at offset 0 and the whole file is offered as data, so bytes joined after
    // the tag test that the reader stops at the tag's own size.
    bool V2(const Bytes& bytes, Id3Tag* tag)
    {
        CSmartFileReader& reader = Open(bytes);
        return ReadId3v2(reader, 0, bytes.size(), tag);
    }
    // Version 1 tags are found from the end of the data, so the length passed here decides where
    // the reader looks.
    bool V1(const Bytes& bytes, Id3Tag* tag)
    {
        CSmartFileReader& reader = Open(bytes);
        return ReadId3v1(reader, 0, bytes.size(), tag);
    }

    // The reader is declared after the folder and so is destroyed before it.
    test::TempDir dir_;
    CSmartFileReader reader_;
};

TEST_F(Id3TagsTest, Version23TextFramesInEveryEncoding)
{
    // Stands for the audio after the tag; tagSize must not include these 64 bytes.
    const Bytes audio(64, 0xFF);
    for (bool bigEndian : {false, true}) {
        // The first byte of a text body picks its encoding: 0 is Latin-1, 1 is UTF-16 with a byte
        // order mark, 2 is big-endian UTF-16 without one, 3 is UTF-8. The loop changes the byte
        // order of the title alone, which also carries a two-byte terminator that must not reach
        // the result.
        const Bytes tag = test::Id3v2(
            3, 0,
            Join({Id3Frame("TIT2", TextBody(1, Join({test::Utf16Bytes(u"夜の歌", bigEndian, true),
                                                     {0, 0}}))),
                  Id3Frame("TPE1", TextBody(3, Latin("Ch\xC3\xB6r"))),
                  Id3Frame("TALB", TextBody(2, test::Utf16Bytes(u"Album", true, false))),
                  Id3Frame("TRCK", TextBody(0, Latin("07/10"))),
                  Id3Frame("COMM", TextBody(0, Latin("engiTunSMPB\0 0 210 7E4 8C3D7C")))}));
        Id3Tag got;
        ASSERT_TRUE(V2(Join({tag, audio}), &got)) << bigEndian;
        EXPECT_TRUE(got.present);
        EXPECT_EQ(got.title, u"夜の歌") << "no mark in the title";
        EXPECT_EQ(got.artist, u"Chör");
        EXPECT_EQ(got.album, u"Album");
        // The number is what stands before the slash, without its leading zero: "07/10" gives 7.
        EXPECT_EQ(got.trackNumber, 7);
        EXPECT_EQ(got.tagOffset, 0u);
        EXPECT_EQ(got.tagSize, tag.size());
        EXPECT_EQ(got.smpbDelay, 0u) << "a version 2.3 comment is not read";
    }
}

TEST_F(Id3TagsTest, PaddingCaseAndLateData)
{
    // Lower-case ids, 200 zero bytes of padding.
    Bytes tag = test::Id3v2(3, 0, Id3Frame("tit2", TextBody(0, Latin("Song"))), 200);
    Id3Tag got;
    ASSERT_TRUE(V2(tag, &got));
    EXPECT_EQ(got.title, u"Song");
    // The 200 bytes of padding belong to the tag, so a caller that skips tagSize bytes lands
    // behind them.
    EXPECT_EQ(got.tagSize, tag.size());

    // The tag may start later in the file.
    const Bytes file = Join({Bytes(100, 0x11), tag});
    // V2 would pass offset 0, so the reader is called directly with the offset and the length that
    // remains after it. The reported tagOffset counts from the start of the file, not from the
    // data passed.
    Open(file);
    ASSERT_TRUE(ReadId3v2(reader_, 100, file.size() - 100, &got));
    EXPECT_EQ(got.tagOffset, 100u);
    EXPECT_EQ(got.title, u"Song");
}

TEST_F(Id3TagsTest, Version24SizesAreTakenAsPlainNumbers)
{
    // The size has to be 128 or more for this test to mean anything, because below that the
    // synchsafe and the plain form have the same bytes. For 200, synchsafe splits off the low
    // seven bits: 200 = 1 * 128 + 72, stored as 0x01 0x48, which read plainly is 328.
    const Bytes text = TextBody(0, Latin(std::string(199, 'x')));  // 200 bytes
    // Synchsafe 200 is 0x148, which as a plain number runs past the tag.
    const Bytes synchsafe = test::Id3v2(4, 0, Id3Frame("TIT2", text, 0x148));
    Id3Tag got;
    // The old title shows that a failed read empties the record instead of leaving earlier values
    // in it.
    got.title = u"old";
    EXPECT_FALSE(V2(synchsafe, &got));
    EXPECT_FALSE(got.present);
    EXPECT_EQ(got.title, u"") << "a damaged tag leaves an empty record";

    const Bytes plain = test::Id3v2(4, 0, Id3Frame("TIT2", text));
    ASSERT_TRUE(V2(plain, &got));
    // The 200-byte body is one encoding byte and 199 letters.
    EXPECT_EQ(got.title.size(), 199u);
}

TEST_F(Id3TagsTest, DamagedOrMissingTags)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    const Bytes frame = Id3Frame("TIT2", TextBody(0, Latin("Song")));
    const Bytes whole = test::Id3v2(3, 0, frame);
    // The header still announces the full size, which is now three bytes more than the file has.
    const Bytes cut(whole.begin(), whole.end() - 3);
    // A size of 0xFFFFFFFF plus the 10-byte frame header wraps to 9 in 32 bits, so a bounds check
    // done by that sum would let it through. In the cut frame, TPE1 claims four bytes where two
    // are left; the good title frame before it does not rescue the tag, and the whole read fails.
    const Case cases[] = {
        {"no tag", Bytes(100, 0)},
        {"short file", Latin("ID3\3")},
        {"tag longer than the data", cut},
        {"frame of 0xFFFFFFFF",
         test::Id3v2(3, 0, Id3Frame("TIT2", TextBody(0, Latin("x")), 0xFFFFFFFFu))},
        {"frame cut by the tag end",
         test::Id3v2(3, 0, Join({frame, Bytes{'T', 'P', 'E', '1', 0, 0, 0, 4, 0, 0, 'a', 'b'}}))},
        {"2.2 frame past the end",
         test::Id3v2(2, 0, Join({Latin("TT2"), {0, 0, 50}, Latin("\0ab")}))},
        {"empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        Id3Tag got;
        EXPECT_FALSE(V2(c.file, &got)) << c.what;
        EXPECT_FALSE(got.present) << c.what;
    }
    // Fewer than 10 trailing bytes are not a frame.
    Id3Tag got;
    // Three bytes cannot hold a frame header, so they end the walk quietly and the title found
    // before them stands. A complete header with a body that does not fit is an error instead.
    EXPECT_TRUE(V2(test::Id3v2(3, 0, Join({frame, Latin("TPE")})), &got));
    EXPECT_EQ(got.title, u"Song");
}

TEST_F(Id3TagsTest, ATagSizeBeyondTheFileAllocatesNothing)
{
    // The header claims 200 MiB, the caller claims more data than the file holds.
    const Bytes file =
        Join({Bytes{'I', 'D', '3', 3, 0, 0}, test::Synchsafe(200u << 20), Bytes(20, 0)});
    CSmartFileReader& reader = Open(file);
    Id3Tag got;
    // The 300 MiB passed here exceed the 200 MiB the tag claims, so the length argument cannot
    // reject it. The refusal has to come from what the 30-byte file really holds, with the
    // reader's buffer still at its default size.
    EXPECT_FALSE(ReadId3v2(reader, 0, 300u << 20, &got));
    EXPECT_EQ(reader.BufferSize(), CSmartFileReader::kDefaultBufferBytes);
}

TEST_F(Id3TagsTest, TagLargerThanTheReaderBuffer)
{
    // The frame sits at the front and 3 MiB of padding follow, so the title is within easy reach
    // while tagSize must still count the padding, though not the 10 bytes joined behind it.
    const Bytes tag = test::Id3v2(3, 0, Id3Frame("TIT2", TextBody(0, Latin("Big"))), 3u << 20);
    Id3Tag got;
    ASSERT_TRUE(V2(Join({tag, Bytes(10, 0xFF)}), &got));
    EXPECT_EQ(got.title, u"Big");
    EXPECT_EQ(got.tagSize, tag.size());
}

TEST_F(Id3TagsTest, Version22FramesAndTheGaplessComment)
{
    // The body is an encoding byte, a three-letter language, a description ended by a zero byte,
    // then hexadecimal fields. The first field is passed over; the next three are delay 0x210 =
    // 528, padding 0x7E4 = 2020 and the sample count 0x8C3D7C = 9190780.
    const Bytes comment =
        Join({{0},
              Latin("eng"),
              Latin("iTunSMPB"),
              {0},
              Latin(" 00000000 00000210 000007E4 00000000008C3D7C 00000000 0046E0C4 00000000"),
              {0}});
    // The lower-case "tt2" comes last, so if it were accepted it could replace the title. Version
    // 2.3 ids are matched without regard to case, as the "tit2" test shows.
    const Bytes tag = test::Id3v2(
        2, 0,
        Join({test::Id3Frame22("TT2", TextBody(0, Latin("Twenty Two"))),
              test::Id3Frame22("TP1", TextBody(1, test::Utf16Bytes(u"Artist", false, true))),
              test::Id3Frame22("TAL", TextBody(3, Latin("LP"))),
              test::Id3Frame22("TRK", TextBody(0, Latin("3/12"))), test::Id3Frame22("COM", comment),
              test::Id3Frame22("tt2", TextBody(0, Latin("ignored")))}));
    Id3Tag got;
    ASSERT_TRUE(V2(tag, &got));
    EXPECT_EQ(got.title, u"Twenty Two") << "2.2 ids are case-sensitive";
    EXPECT_EQ(got.artist, u"Artist");
    EXPECT_EQ(got.album, u"LP");
    EXPECT_EQ(got.trackNumber, 3);
    EXPECT_EQ(got.smpbDelay, 528u);
    EXPECT_EQ(got.smpbPadding, 2020u);
    EXPECT_EQ(got.smpbSamples, 0x8C3D7Cu);

    // Another description, or a comment in UTF-16, gives no gapless data.
    for (const Bytes& other :
         {Join({{0}, Latin("eng"), Latin("iTunNORM"), {0}, Latin(" 1 2 3 4 5 6"), {0}}),
          Join({{1}, Latin("eng"), Latin("iTunSMPB"), {0}, Latin(" 0 210 7E4 8C3D7C 0 0"), {0}})}) {
        // The record still holds 528 and 0x8C3D7C from the first tag, so the zeros below show that
        // they were cleared. The second body differs from an accepted one in its encoding byte,
        // which alone is enough to refuse it.
        ASSERT_TRUE(V2(test::Id3v2(2, 0, test::Id3Frame22("COM", other)), &got));
        EXPECT_EQ(got.smpbDelay, 0u);
        EXPECT_EQ(got.smpbSamples, 0u);
    }
}

TEST_F(Id3TagsTest, Version1AndTheEnhancedTag)
{
    // Builds the fixed 128-byte record: 3 + 3 * 30 + 35. Title and album are filled with blanks
    // and the artist with zeros, since both kinds of filling have to be stripped.
    auto v1 = [](std::string title, std::string artist, std::string album) {
        title.resize(30, ' ');
        artist.resize(30, '\0');
        album.resize(30, ' ');
        return Join({Latin("TAG"), Latin(title), Latin(artist), Latin(album), Bytes(35, 0)});
    };
    Id3Tag got;
    const Bytes plain = Join({Bytes(400, 0xFF), v1("", "Band", "Caf\xE9")});
    ASSERT_TRUE(V1(plain, &got));
    EXPECT_EQ(got.title, u"") << "30 blanks are no title";
    EXPECT_EQ(got.artist, u"Band");
    EXPECT_EQ(got.album, u"Café");
    EXPECT_EQ(got.tagOffset, 400u);
    EXPECT_EQ(got.tagSize, 128u);

    // The enhanced block is 4 + 223 = 227 bytes directly before the 128-byte tag. Found together
    // they report 355 bytes starting at "TAG+", so the file's 405 bytes give offset 50.
    const Bytes enhanced =
        Join({Bytes(50, 0xFF), Latin("TAG+"), Bytes(223, 0), v1("T  ", "A", "B")});
    ASSERT_TRUE(V1(enhanced, &got));
    EXPECT_EQ(got.title, u"T");
    EXPECT_EQ(got.tagOffset, 50u);
    EXPECT_EQ(got.tagSize, 355u);

    EXPECT_FALSE(V1(Bytes(127, 0), &got)) << "shorter than a tag";
    EXPECT_FALSE(V1(Bytes(500, 0), &got)) << "no TAG";
    // The record was filled by the enhanced tag, so a failed search has to reset present.
    EXPECT_FALSE(got.present);
}

// This reader takes the bytes of a whole tag in memory and fills two strings. It treats a string
// that already has text as settled, so a caller can collect texts from several places with the
// first one winning.
TEST(Id3ChunkTexts, KeepsFilledFieldsAndStopsAtACutFrame)
{
    const Bytes tag = test::Id3v2(3, 0,
                                  Join({Id3Frame("TXXX", TextBody(0, TextBytes("skip me"))),
                                        Id3Frame("tit2", TextBody(0, TextBytes("Title"))),
                                        Id3Frame("TPE1", TextBody(0, TextBytes("Artist")))}));
    std::u16string title, artist;
    ReadId3ChunkTexts(tag, &title, &artist);
    EXPECT_EQ(title, u"Title");
    EXPECT_EQ(artist, u"Artist");

    title = u"Kept";
    artist.clear();
    ReadId3ChunkTexts(tag, &title, &artist);
    EXPECT_EQ(title, u"Kept");
    EXPECT_EQ(artist, u"Artist");

    // A title frame claiming more than the tag holds ends the walk.
    const Bytes cut = test::Id3v2(3, 0,
                                  Join({Id3Frame("TIT2", TextBody(0, TextBytes("Title")), 500),
                                        Id3Frame("TPE1", TextBody(0, TextBytes("Artist")))}));
    title.clear();
    artist.clear();
    ReadId3ChunkTexts(cut, &title, &artist);
    EXPECT_EQ(title, u"");
    // The artist frame is intact but unreachable: its position follows from the size of the title
    // frame, and 500 points past the tag.
    EXPECT_EQ(artist, u"");
    // A chunk shorter than the tag it announces is not read.
    ReadId3ChunkTexts(std::span(tag).first(tag.size() - 1), &title, &artist);
    EXPECT_EQ(title, u"");
}

}  // namespace
}  // namespace velmar
