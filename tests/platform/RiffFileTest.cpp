/*
 * Builds small RIFF and RF64 files, writes them to a temporary folder and walks them with
 * CRiffFile. Descend enters a chunk, within the bounds of a parent if one is given, and Ascend
 * moves behind it; alternating the two visits the chunks of one level. Some files are well formed
 * and check positions, sizes and padding. Others declare false sizes and check that a walk still
 * ends and finds nothing beyond the file. The last test covers what can be opened at all and how
 * reads behave at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/CReadFile.h"
#include "platform/CRiffFile.h"
#include "platform/TextConvert.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

using test::Bytes;
using test::Chunk;

// Suits names that are valid UTF-8; other bytes would be replaced and the path would no longer
// match.
std::u16string U16(const std::filesystem::path& p)
{
    return Utf8ToUtf16(p.string());
}

class RiffFileTest : public ::testing::Test {
protected:
    // Writes to one fixed name, so a test that calls this in a loop reuses the same path for each
    // case.
    std::u16string Write(const Bytes& bytes)
    {
        const auto path = dir_ / "f.riff";
        test::WriteBytes(path, bytes);
        return U16(path);
    }
    test::TempDir dir_;
    // Declared after dir_ and so destroyed before it.
    CRiffFile riff_;
};

TEST_F(RiffFileTest, FindsChunksInsideTheParentAndAscendsPastThePad)
{
    const Bytes file = test::Riff(test::Join({
        Chunk("odd ", {1, 2, 3}),
        test::List("INFO", {{"INAM", "Name"}}),
        Chunk("data", {9, 8, 7, 6}),
    }));
    ASSERT_TRUE(riff_.Open(Write(file)));
    RiffChunk top;
    ASSERT_TRUE(riff_.Descend(top, nullptr, RiffFind::Riff));
    EXPECT_EQ(top.formType, MakeFourCC("WAVE"));
    // Descending into the outer chunk also takes its form type: 4 bytes id, 4 size, 4 type.
    EXPECT_EQ(riff_.Tell(), 12u);

    RiffChunk odd;
    // Next takes whatever chunk comes and fills in its id, while Chunk searches for the id set
    // beforehand.
    ASSERT_TRUE(riff_.Descend(odd, &top, RiffFind::Next));
    EXPECT_EQ(odd.id, MakeFourCC("odd "));
    EXPECT_EQ(odd.size, 3u);
    riff_.Ascend(odd);
    // 3 bytes of data and 1 pad byte make 4, so the next chunk starts at 24. The size itself stays
    // 3.
    EXPECT_EQ(riff_.Tell(), 12u + 8 + 4) << "the pad byte is skipped";

    RiffChunk list;
    list.id = kFourCCList;
    ASSERT_TRUE(riff_.Descend(list, &top, RiffFind::Chunk));
    EXPECT_EQ(list.formType, MakeFourCC("INFO"));
    RiffChunk name;
    name.id = MakeFourCC("INAM");
    ASSERT_TRUE(riff_.Descend(name, &list, RiffFind::Chunk));
    Bytes text(name.size);
    // "Name" and its terminating zero; the line below cuts the zero off.
    EXPECT_EQ(riff_.Read(text), 5);
    EXPECT_EQ(std::string(text.begin(), text.end() - 1), "Name");
    riff_.Ascend(name);
    RiffChunk none;
    none.id = MakeFourCC("data");
    EXPECT_FALSE(riff_.Descend(none, &list, RiffFind::Chunk)) << "data lies outside the LIST";
    // Puts the position right behind the LIST, wherever the failed search left it.
    riff_.Ascend(list);

    RiffChunk data;
    data.id = MakeFourCC("data");
    ASSERT_TRUE(riff_.Descend(data, &top, RiffFind::Chunk));
    Bytes samples(8);
    EXPECT_EQ(riff_.Read(samples), 4) << "the read stops at the end of the file";
    EXPECT_EQ(samples[0], 9);
}

TEST_F(RiffFileTest, LyingSizesNeitherLoopNorEscape)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    // The last argument of Chunk, where given, is the size written into the header in place of the
    // true one. A LIST of 0 cannot even hold its own form type, and "header cut" ends two bytes
    // into the next chunk's header.
    const Case cases[] = {
        {"chunk of 0xFFFFFFFF", test::Riff(Chunk("junk", {1, 2}, 0xFFFFFFFFu))},
        {"RIFF of 0xFFFFFFFF", test::Riff(Chunk("junk", {1, 2}), "WAVE", 0xFFFFFFFFu)},
        {"LIST of 0", test::Riff(test::Join(
                          {Chunk("LIST", test::TextBytes("INFO"), 0u), Chunk("junk", Bytes(20))}))},
        {"header cut", Bytes{'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'j', 'u'}},
        {"empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(riff_.Open(Write(c.file)));
        RiffChunk top;
        // Finding no outer chunk is an acceptable result for a broken file, and then there is
        // nothing to walk.
        if (!riff_.Descend(top, nullptr, RiffFind::Riff))
            continue;
        RiffChunk missing;
        missing.id = MakeFourCC("data");
        EXPECT_FALSE(riff_.Descend(missing, &top, RiffFind::Chunk));
        // The failed search has moved the position. 12 is the first byte after the form type,
        // where the inner chunks start.
        riff_.Seek(12);
        int walked = 0;
        RiffChunk any;
        // These files hold a chunk or two, so 100 steps mean that the walk no longer moves
        // forward.
        while (riff_.Descend(any, &top, RiffFind::Next) && walked < 100) {
            riff_.Ascend(any);
            ++walked;
        }
        EXPECT_LT(walked, 100);
    }
}

TEST_F(RiffFileTest, Rf64ChunksTakeTheirSizesFromDs64)
{
    const Bytes samples = test::Pattern(40);
    const Bytes body =
        test::Join({Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                    Chunk("big ", Bytes(6), 0xFFFFFFFFu), Chunk("data", samples, 0xFFFFFFFFu)});
    // Form type 4, ds64 header 8, its fixed part 28 and one table entry 12 make 52. The body adds
    // 24 for "fmt ", 14 for "big " and 48 for "data", 138 in all.
    const std::uint64_t riffSize = 4 + 8 + 28 + 12 + body.size();
    ASSERT_TRUE(
        riff_.Open(Write(test::Rf64(test::Ds64(riffSize, samples.size(), {{"big ", 6}}), body))));
    RiffChunk top;
    ASSERT_TRUE(riff_.Descend(top, nullptr, RiffFind::Riff)) << "RF64 is found as the outer chunk";
    EXPECT_EQ(top.id, kFourCCRf64);
    EXPECT_EQ(top.size, riffSize);
    EXPECT_EQ(top.formType, MakeFourCC("WAVE"));

    std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
    RiffChunk any;
    while (riff_.Descend(any, &top, RiffFind::Next)) {
        seen.emplace_back(any.id, any.size);
        riff_.Ascend(any);
    }
    // The ds64 chunk is visited like any other, with 28 + 12 = 40 bytes. "fmt " keeps the size
    // from its own header, as that is not 0xFFFFFFFF.
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> expected = {
        {kFourCCDs64, 40},
        {MakeFourCC("fmt "), 16},
        {MakeFourCC("big "), 6},
        {MakeFourCC("data"), samples.size()}};
    EXPECT_EQ(seen, expected) << "the table's and the data's sizes replace 0xFFFFFFFF";
}

TEST_F(RiffFileTest, LyingRf64SizesNeitherWrapNorEscape)
{
    // The size 0xFFFFFFFF sends the reader to ds64 for the real one, and the cases below spoil
    // what it finds there.
    const Bytes data = Chunk("data", test::Pattern(8), 0xFFFFFFFFu);
    const Bytes after = Chunk("tail", Bytes(2));
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"data of 2^64-1",
         test::Rf64(test::Ds64(100, ~std::uint64_t{0}), test::Join({data, after}))},
        {"data past the file", test::Rf64(test::Ds64(100, 1ull << 40), test::Join({data, after}))},
        {"no ds64",
         [&] {
             Bytes body;
             test::PutText(body, "WAVE");
             body.insert(body.end(), data.begin(), data.end());
             return Chunk("RF64", body, 0xFFFFFFFFu);
         }()},
        {"ds64 cut short",
         [&] {
             Bytes body;
             test::PutText(body, "WAVE");
             // 10 bytes are less than the 28 of the fixed part, so the sizes cannot all be read.
             const Bytes shortDs64 = Chunk("ds64", Bytes(10));
             body.insert(body.end(), shortDs64.begin(), shortDs64.end());
             body.insert(body.end(), data.begin(), data.end());
             return Chunk("RF64", body, 0xFFFFFFFFu);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(riff_.Open(Write(c.file)));
        RiffChunk top;
        ASSERT_TRUE(riff_.Descend(top, nullptr, RiffFind::Riff));
        RiffChunk tail;
        tail.id = MakeFourCC("tail");
        EXPECT_FALSE(riff_.Descend(tail, &top, RiffFind::Chunk))
            << "nothing is found behind a chunk that reaches past the file";
        int walked = 0;
        RiffChunk any;
        while (riff_.Descend(any, &top, RiffFind::Next) && walked < 100) {
            riff_.Ascend(any);
            ++walked;
        }
        EXPECT_LT(walked, 100);
    }
}

TEST_F(RiffFileTest, RefusesWhatIsNoRegularFile)
{
    EXPECT_FALSE(riff_.Open(U16(dir_.path()))) << "a directory";
    EXPECT_FALSE(riff_.Open(U16(dir_ / "missing.wav")));
    EXPECT_FALSE(riff_.Open(u""));
    CReadFile file;
    // Opening this would succeed for the system, but it is a device and not a regular file.
    EXPECT_FALSE(file.Open(u"/dev/null"));
    const auto fifo = dir_ / "pipe.wav";
    // A blocking open of a pipe for reading waits until a writer comes, which would hang the test
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file.Open(U16(fifo))) << "a pipe without a writer, refused at once";
    const std::u16string path = Write(Bytes{1, 2, 3});
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.Size(), 3u);
    Bytes into(10);
    // Two bytes remain after offset 1, so a short count is returned. At or past the end the count
    // is 0, not an error.
    EXPECT_EQ(file.ReadAt(1, into), 2);
    EXPECT_EQ(file.ReadAt(3, into), 0);
    // The largest offset: adding the length to it would wrap to a small number and seem to lie
    // inside the file.
    EXPECT_EQ(file.ReadAt(~0ull, into), 0);
}

}  // namespace
}  // namespace velmar
