/*
 * Writes small WAVE files byte by byte, opens them with a CMusicDataWave and checks the result
 * codes, the track record and the bytes that come back. The fixture carries the common path: bytes
 * go to a file in a temporary directory, its path goes to Open, and the samples are then drawn
 * block by block through ReadBlock and FreeBuffer until the source stops. One source object is
 * reused within a test, so a loop over cases also exercises opening again after a success or a
 * failure. Positions are counted in CD frames, 75 to the second, whatever the sample format.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "platform/PageMemory.h"
#include "platform/TextConvert.h"
#include "sources/CMusicDataWave.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

using test::Bytes;
using test::Chunk;
using test::Join;

// One CD frame of 44.1 kHz 16-bit stereo: 44100 * 4 = 176400 bytes per second, and 176400 / 75 =
// 2352.
constexpr std::uint32_t kCdFrame16Stereo = 2352;

// GoogleTest builds a new fixture for each TEST_F, so no open source or file carries over between
// tests, only between the cases of one test.
class MusicDataWaveTest : public ::testing::Test {
protected:
    // Calls that leave the name at its default share t.wav, so a later one replaces the earlier
    // file. A test that needs two files side by side must pass names, as ReopeningStartsAfresh
    // does.
    std::u16string Write(const Bytes& bytes, const char* name = "t.wav")
    {
        const auto path = dir_ / name;
        test::WriteBytes(path, bytes);
        return Utf8ToUtf16(path.string());
    }
    // Hands back the result code unchecked, so the same helper serves files that must open and
    // files that must be refused.
    SourceResult OpenBytes(const Bytes& bytes) { return OpenPath(Write(bytes)); }
    SourceResult OpenPath(const std::u16string& path)
    {
        OpenParams params;
        params.path = path;
        return wave_.Open(params);
    }
    // Uses EXPECT, not ASSERT, because it returns a value: if the call fails, the test is marked
    // failed but goes on with whatever the record then holds.
    TrackInfo Info()
    {
        TrackInfo info;
        EXPECT_EQ(wave_.GetTrackInfo(0, &info), SourceResult::Ok);
        return info;
    }
    // One ReadBlock; the bytes are copied out and the buffer given back.
    SourceResult Read(Bytes* out)
    {
        // Neither start value is one a failed read may leave behind, so the null and zero checks
        // below pass only if ReadBlock itself resets both outputs.
        void* buffer = reinterpret_cast<void*>(1);
        std::uint32_t bytes = 123;
        const SourceResult r = wave_.ReadBlock(&buffer, &bytes);
        out->clear();
        if (r != SourceResult::Ok) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(bytes, 0u);
            return r;
        }
        EXPECT_NE(buffer, nullptr);
        // A successful block must start on a page boundary, which is part of what this helper
        // checks on each read.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % PageSize(), 0u);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        // The copy has to be made before FreeBuffer, since the buffer goes back to the source
        // there.
        out->assign(p, p + bytes);
        EXPECT_TRUE(wave_.FreeBuffer(buffer));
        return r;
    }
    // Gathers blocks until the first result other than Ok. It does not tell EndOfData from an
    // error, so callers compare the bytes they got with the full expected data.
    Bytes ReadAll()
    {
        Bytes all, block;
        // The guard bounds the loop at 100000 blocks, so a source that never reports its end fails
        // the comparison instead of hanging the run.
        for (int guard = 0; guard < 100000 && Read(&block) == SourceResult::Ok; ++guard)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }

    // Members are destroyed in reverse order, so wave_ goes before the directory that holds its
    // file. Keep this declaration first.
    test::TempDir dir_;
    CMusicDataWave wave_;
};

// A plain PCM file of 44.1 kHz 16-bit stereo. The tests compare against a second call of
// test::Pattern with the same size, so the pattern must be the same each time.
Bytes CdWave(std::size_t dataBytes)
{
    return test::Riff(Join(
        {Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)), Chunk("data", test::Pattern(dataBytes))}));
}

// Each row states the format fields as they must be reported. Extensible headers with subformat 1
// or 3 are reported under that plain tag but keep their cbSize of 22; with cbSize 0 the tag stays
// 0xFFFE, and the file still opens and plays.
TEST_F(MusicDataWaveTest, FormatsAndExtensibleFolding)
{
    struct Case {
        const char* what;
        Bytes fmt;
        std::uint16_t tag;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint16_t cbSize;
    };
    const Case cases[] = {
        {"pcm 8", test::FmtBody(1, 1, 8000, 8), 1, 1, 8000, 8, 0},
        {"pcm 16", test::FmtBody(1, 2, 44100, 16, true), 1, 2, 44100, 16, 0},
        {"pcm 24", test::FmtBody(1, 2, 96000, 24), 1, 2, 96000, 24, 0},
        {"pcm 32", test::FmtBody(1, 6, 48000, 32), 1, 6, 48000, 32, 0},
        {"float 32", test::FmtBody(3, 2, 192000, 32, true), 3, 2, 192000, 32, 0},
        {"float 64", test::FmtBody(3, 2, 384000, 64), 3, 2, 384000, 64, 0},
        {"extensible pcm 24", test::FmtExtensible(2, 96000, 24, 1), 1, 2, 96000, 24, 22},
        {"extensible float", test::FmtExtensible(2, 48000, 32, 3), 3, 2, 48000, 32, 22},
        {"extensible cbSize 0", test::FmtExtensible(2, 48000, 24, 1, 0), 0xFFFE, 2, 48000, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes per sample frame in the file; 24-bit stereo gives 2 * 24 / 8 = 6.
        const std::uint32_t align = c.channels * c.bits / 8;
        const std::uint32_t dataBytes = align * 1000 + align;  // not a whole number of CD frames
        // 8-bit PCM comes out in a 16-bit container, (s - 128) * 256.
        const bool widened = c.tag == 1 && c.bits == 8;
        // Only the output side doubles for 8-bit PCM. The length further down is still worked out
        // from align, because widening changes the byte count and not the playing time.
        const std::uint32_t outAlign = widened ? 2 * align : align;
        Bytes stream = test::Pattern(dataBytes);
        if (widened) {
            Bytes wide;
            for (const std::uint8_t b : stream) {
                // Little-endian, so the zero low byte goes first. Flipping the top bit of the
                // sample is the same as subtracting 128: 0x80 becomes 0x0000, 0xFF becomes 0x7F00
                // (127 * 256) and 0x00 becomes 0x8000 (-32768).
                wide.push_back(0);
                wide.push_back(static_cast<std::uint8_t>(b ^ 0x80));
            }
            stream = wide;
        }
        ASSERT_EQ(OpenBytes(test::Riff(
                      Join({Chunk("fmt ", c.fmt), Chunk("data", test::Pattern(dataBytes))}))),
                  SourceResult::Ok);
        const TrackInfo info = Info();
        EXPECT_EQ(info.format.wFormatTag, c.tag);
        EXPECT_EQ(info.format.nChannels, c.channels);
        EXPECT_EQ(info.format.nSamplesPerSec, c.rate);
        EXPECT_EQ(info.format.nAvgBytesPerSec, c.rate * outAlign);
        EXPECT_EQ(info.format.nBlockAlign, outAlign);
        EXPECT_EQ(info.format.wBitsPerSample, widened ? 16 : c.bits);
        EXPECT_EQ(info.format.cbSize, c.cbSize);
        EXPECT_EQ(info.dataSize, stream.size());
        // A partly filled CD frame counts as a whole one. For 16-bit stereo at 44.1 kHz, 75 * 4004
        // / 176400 is about 1.7, so the length is 2 and endFrame, which is inclusive, is 1.
        const auto length =
            static_cast<std::uint32_t>(std::ceil(75.0 * dataBytes / (align * c.rate)));
        EXPECT_EQ(info.length, length);
        EXPECT_EQ(info.endFrame, length - 1);
        EXPECT_EQ(info.sourceKind, kSourceWave);
        EXPECT_EQ(info.typeName, u"WAVE");
        // No SetPlayRange comes before this: a freshly opened source plays all of its data from
        // the start.
        EXPECT_EQ(ReadAll(), stream);
    }
}

TEST_F(MusicDataWaveTest, ChunksBeforeDataAreWalkedOver)
{
    // 4410 sample frames and 2 bytes over. The odd bytes are expected both in dataSize and in what
    // is read, so data are not trimmed to the block align.
    const Bytes data = test::Pattern(4410 * 4 + 2);
    const Bytes fmt = test::FmtBody(1, 2, 44100, 16);
    struct Case {
        const char* what;
        Bytes file;
    };
    // The added bytes are zeros, so a reader must take the fields it knows and still step over the
    // full 50 bytes to find the data chunk.
    Bytes longFmt = fmt;
    longFmt.resize(50, 0);
    // RIFF chunks begin at even offsets and the size field leaves out the pad byte. Chunks of 3, 1
    // and 5 bytes therefore take up 4, 2 and 6, and a walk that forgets the pad misses the next
    // header by one byte.
    const Case cases[] = {
        {"fact, LIST and id3 before data",
         test::Riff(Join({Chunk("fmt ", fmt), Chunk("fact", Bytes(4, 1)),
                          test::List("INFO", {{"INAM", "n"}}), Chunk("id3 ", test::Id3v2(3, 0, {})),
                          Chunk("data", data)}))},
        {"odd chunk sizes with pad bytes",
         test::Riff(
             Join({Chunk("junk", Bytes(3, 7)), Chunk("fmt ", fmt), Chunk("odd1", Bytes(1, 9)),
                   Chunk("odd2", Bytes(5, 9)), Chunk("data", data)}))},
        {"empty id3 and LIST chunks", test::Riff(Join({Chunk("id3 ", {}), Chunk("LIST", {}),
                                                       Chunk("fmt ", fmt), Chunk("data", data)}))},
        {"fmt longer than 40 bytes",
         test::Riff(Join({Chunk("fmt ", longFmt), Chunk("data", data)}))},
        {"LIST before fmt",
         test::Riff(Join({test::List("adtl", {}), Chunk("fmt ", fmt), Chunk("data", data)}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OpenBytes(c.file), SourceResult::Ok);
        EXPECT_EQ(Info().dataSize, data.size());
        EXPECT_EQ(Info().format.nBlockAlign, 4);
        EXPECT_EQ(ReadAll(), data);
    }
}

// Files that open on disk but cannot be parsed give BadFormat, while paths that cannot be opened
// as a file give CannotOpen. An empty file belongs to the first group and an empty path to the
// second.
TEST_F(MusicDataWaveTest, BadFilesGiveTheirCodes)
{
    const Bytes fmt = Chunk("fmt ", test::FmtBody(1, 2, 44100, 16));
    const Bytes data = Chunk("data", test::Pattern(100));
    Bytes zeroAlign = test::FmtBody(1, 2, 44100, 16);
    // Bytes 12 and 13 of the fmt body hold nBlockAlign.
    zeroAlign[12] = zeroAlign[13] = 0;
    // The chunk claims 40 bytes, but the file is cut after the 12-byte RIFF header, the 8-byte
    // chunk header and 16 bytes of body, 36 in all. The 16 bytes present would do for a plain
    // format, yet the broken claim is refused.
    Bytes cutFmt = test::Riff(Chunk("fmt ", test::FmtBody(1, 2, 44100, 16), 40));
    cutFmt.resize(12 + 8 + 16);
    struct Case {
        const char* what;
        Bytes file;
        SourceResult code;
    };
    // An oversized claim is fatal here because the chunk stands before the data and nothing after
    // it can be found. The data chunk itself may claim too much, as DataChunkSizesPastTheFileEnd
    // shows.
    const Case cases[] = {
        {"empty file", Bytes{}, SourceResult::BadFormat},
        {"not RIFF", Bytes(100, 'x'), SourceResult::BadFormat},
        {"RIFF of another form", test::Riff(Join({fmt, data}), "AVI "), SourceResult::BadFormat},
        {"no fmt", test::Riff(data), SourceResult::BadFormat},
        {"fmt cut by the file end", cutFmt, SourceResult::BadFormat},
        {"no data", test::Riff(Join({fmt, Chunk("junk", Bytes(10))})), SourceResult::BadFormat},
        {"data before fmt", test::Riff(Join({data, fmt})), SourceResult::BadFormat},
        {"chunk of 0xFFFFFFFF before data",
         test::Riff(Join({fmt, Chunk("junk", Bytes(10), 0xFFFFFFFFu), data})),
         SourceResult::BadFormat},
        {"RIFF size 0", test::Riff(Join({fmt, data}), "WAVE", 0u), SourceResult::BadFormat},
        {"zero block align", test::Riff(Join({Chunk("fmt ", zeroAlign), data})),
         SourceResult::BadFormat},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenBytes(c.file), c.code) << c.what;
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        EXPECT_EQ(wave_.ReadBlock(&buffer, &bytes), SourceResult::EndOfData)
            << c.what << ": the source stays closed";
        // The range 0 to 10 is well formed, so the code has to come from the closed state and not
        // from the arguments.
        EXPECT_EQ(wave_.SetPlayRange(0, 10, 0), SourceResult::WrongState) << c.what;
    }
    EXPECT_EQ(OpenPath(Utf8ToUtf16((dir_ / "missing.wav").string())), SourceResult::CannotOpen);
    EXPECT_EQ(OpenPath(Utf8ToUtf16(dir_.path().string())), SourceResult::CannotOpen)
        << "a directory";
    EXPECT_EQ(OpenPath(u""), SourceResult::CannotOpen);
}

// This limit applies to files with a plain RIFF header and includes 0xFFFFFFFF itself; the largest
// size accepted is 0xFFFFFFFE. RF64 files may be larger.
TEST_F(MusicDataWaveTest, FilesOf4GiBAreTooLarge)
{
    // Sparse files: the size alone decides.
    for (std::uint64_t size : {0xFFFFFFFFull, 0x100000000ull}) {
        const std::u16string path = Write(CdWave(100), "big.wav");
        // Growing a file with truncate leaves a hole that reads as zeros, so 4 GiB takes next to
        // no disk space. The header still declares only 100 bytes of data.
        ASSERT_EQ(::truncate(Utf16ToUtf8(path).c_str(), static_cast<off_t>(size)), 0);
        EXPECT_EQ(OpenPath(path), SourceResult::TooLarge) << size;
    }
    const std::u16string path = Write(CdWave(100), "big.wav");
    ASSERT_EQ(::truncate(Utf16ToUtf8(path).c_str(), 0xFFFFFFFEll), 0);
    EXPECT_EQ(OpenPath(path), SourceResult::Ok) << "one byte below the limit";
}

TEST_F(MusicDataWaveTest, Rf64ReadsLikeRiff)
{
    // Five whole CD frames and 8 bytes, so the length also depends on rounding up the same way for
    // both headers.
    const Bytes samples = test::Pattern(kCdFrame16Stereo * 5 + 8);
    const Bytes fmt = Chunk("fmt ", test::FmtBody(1, 2, 44100, 16));
    ASSERT_EQ(OpenBytes(test::Riff(Join({fmt, Chunk("data", samples)}))), SourceResult::Ok);
    // Record and samples are kept here because the next open reuses wave_ for the RF64 file.
    const TrackInfo riffInfo = Info();
    const Bytes riffSamples = ReadAll();

    // In RF64 a 32-bit size of 0xFFFFFFFF means that the real size is in the ds64 chunk, which
    // here carries samples.size().
    const Bytes body = Join({fmt, Chunk("data", samples, 0xFFFFFFFFu)});
    ASSERT_EQ(OpenBytes(test::Rf64(test::Ds64(4 + 48 + body.size(), samples.size()), body)),
              SourceResult::Ok);
    EXPECT_EQ(Info().dataSize, riffInfo.dataSize);
    EXPECT_EQ(Info().length, riffInfo.length);
    EXPECT_EQ(Info().format.nSamplesPerSec, 44100u);
    EXPECT_EQ(ReadAll(), riffSamples);
    EXPECT_EQ(riffSamples, samples);
}

TEST_F(MusicDataWaveTest, Rf64PastFourGiBPlaysToItsEnd)
{
    // A sparse 5 GiB recording: the length comes from ds64, and a range at
    // the end reads the last bytes of the file.
    const std::uint64_t dataBytes = 5ull << 30;
    const Bytes fmt = Chunk("fmt ", test::FmtBody(1, 2, 44100, 16));
    // The data chunk is written empty; the 5 GiB exist only as the size in ds64 until the tail is
    // written far behind the header.
    const Bytes head = test::Rf64(test::Ds64(4 + 48 + fmt.size() + 8 + dataBytes, dataBytes),
                                  Join({fmt, Chunk("data", {}, 0xFFFFFFFFu)}));
    const std::u16string path = Write(head, "long.wav");
    const Bytes tail = test::Pattern(kCdFrame16Stereo);
    {
        // Opened with r+b because the header is already in the file and must survive. Seeking past
        // the end and writing there leaves a hole between header and tail, and fclose flushes the
        // tail before the source opens the file.
        std::FILE* f = std::fopen(Utf16ToUtf8(path).c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::fseeko(f, static_cast<off_t>(head.size() + dataBytes - tail.size()), SEEK_SET),
                  0);
        ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
        std::fclose(f);
    }
    ASSERT_EQ(OpenPath(path), SourceResult::Ok);
    // Rounded up: 5368709120 / 2352 is 2282614 whole frames with 992 bytes left, so the length is
    // 2282615. It comes from the 64-bit size, not from the capped dataSize.
    const std::uint64_t frames = (dataBytes + kCdFrame16Stereo - 1) / kCdFrame16Stereo;
    EXPECT_EQ(Info().length, frames);
    EXPECT_EQ(Info().dataSize, 0xFFFFFFFFu) << "the record's 32 bits hold the top";
    // The last two frames: the second-last one whole, the last one as far
    // as the data go; the written tail is the file's last 2352 bytes.
    const std::uint32_t last = Info().endFrame;
    ASSERT_EQ(wave_.SetPlayRange(last - 1, last, 0), SourceResult::Ok);
    // 992 bytes lie in the last frame, so the range yields 2352 + 992 = 3344 bytes. The tail fills
    // the final 2352 of them, and the 992 before it come from the hole and are zeros.
    const std::uint64_t rest = dataBytes - std::uint64_t{last} * kCdFrame16Stereo;
    Bytes expected(static_cast<std::size_t>(rest), 0);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadAll(), expected);
}

// Both claims exceed the 7064 bytes present, so the size is cut to what the file holds. That is
// three frames of 2352 and 8 bytes, hence a length of 4. The RIFF size is 0xFFFFFFFF as well and
// must not stop the open.
TEST_F(MusicDataWaveTest, DataChunkSizesPastTheFileEnd)
{
    // A recording cut short keeps its data size field; the data are taken as far as they go.
    for (std::uint32_t declared : {0xFFFFFFFFu, 1000000u}) {
        SCOPED_TRACE(declared);
        const Bytes samples = test::Pattern(kCdFrame16Stereo * 3 + 8);
        ASSERT_EQ(OpenBytes(test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                             Chunk("data", samples, declared)}),
                                       "WAVE", 0xFFFFFFFFu)),
                  SourceResult::Ok);
        EXPECT_EQ(Info().dataSize, samples.size());
        EXPECT_EQ(Info().length, 4u);
        EXPECT_EQ(ReadAll(), samples);
    }
}

TEST_F(MusicDataWaveTest, CdFrameArithmetic)
{
    ASSERT_EQ(OpenBytes(CdWave(176400 * 3)), SourceResult::Ok);
    EXPECT_EQ(wave_.BytesPerFrame(), kCdFrame16Stereo);
    EXPECT_EQ(Info().length, 225u);
    EXPECT_EQ(Info().endFrame, 224u);
    const Bytes all = test::Pattern(176400 * 3);

    // A first block of 9 frames (an eighth of a second in whole frames), then
    // one second per block: 176400 bytes and 75 frames; the range ends on its frame.
    ASSERT_EQ(wave_.SetPlayRange(0, 100, 0), SourceResult::Ok);
    Bytes block;
    std::size_t at = 0;
    // The end frame is inclusive: 0 to 100 is 101 frames, delivered as 9 + 75 + 17.
    for (const std::size_t frames : {9u, 75u, 17u}) {
        SCOPED_TRACE(frames);
        ASSERT_EQ(Read(&block), SourceResult::Ok);
        ASSERT_EQ(block.size(), frames * kCdFrame16Stereo);
        EXPECT_EQ(block, Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                               all.begin() + static_cast<std::ptrdiff_t>(at + block.size())));
        at += block.size();
    }
    EXPECT_EQ(Read(&block), SourceResult::EndOfData);

    // An offset at the end is pulled back to the frame before it.
    struct Case {
        std::uint32_t start, end, offset, firstFrame, frames;
    };
    // The offset counts from start. With 200, 224 and 30, frame 230 lies past the end, so play
    // begins at 223 and gives frames 223 and 224. With 10, 20 and 5 it begins at 15 and gives 6
    // frames. A range of the single frame 0 has no frame before it and starts at 0.
    const Case cases[] = {
        {0, 100, 100, 99, 2}, {0, 99, 150, 98, 2},    {10, 20, 5, 15, 6},
        {0, 224, 0, 0, 225},  {200, 224, 30, 223, 2}, {0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.offset);
        // Each case sets a new range on the source that has just run to its end, so SetPlayRange
        // must also make it readable again.
        ASSERT_EQ(wave_.SetPlayRange(c.start, c.end, c.offset), SourceResult::Ok);
        const Bytes got = ReadAll();
        const std::size_t from = std::size_t{c.firstFrame} * kCdFrame16Stereo;
        ASSERT_EQ(got.size(), std::size_t{c.frames} * kCdFrame16Stereo);
        EXPECT_TRUE(
            std::equal(got.begin(), got.end(), all.begin() + static_cast<std::ptrdiff_t>(from)));
        EXPECT_EQ(Read(&block), SourceResult::EndOfData) << "and stays at the end";
    }
}

TEST_F(MusicDataWaveTest, PositionsRoundDownToWholeSampleFrames)
{
    // 8 kHz 24-bit stereo: 48000 bytes per second, 640 per CD frame, 6 per sample frame.
    const Bytes data = test::Pattern(48000 * 2);
    ASSERT_EQ(OpenBytes(test::Riff(
                  Join({Chunk("fmt ", test::FmtBody(1, 2, 8000, 24)), Chunk("data", data)}))),
              SourceResult::Ok);
    ASSERT_EQ(wave_.BytesPerFrame(), 640u);
    ASSERT_EQ(wave_.SetPlayRange(0, 149, 1), SourceResult::Ok);
    Bytes block;
    ASSERT_EQ(Read(&block), SourceResult::Ok);
    EXPECT_EQ(block.size(), 9u * 640u) << "the first block: 9 CD frames, 960 sample frames";
    // CD frame 1 starts at byte 640, which is 4 bytes into a 6-byte sample frame. Starting there
    // would mix up bytes and channels, so the position drops to 106 * 6 = 636.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), data.begin() + 636))
        << "640 rounded down to 636";
}

// These headers can be parsed, but they describe nothing that can be played. The accepted bounds
// are 1 to 8 channels and 1000 to 1536000 Hz, and the data must hold at least one sample frame: 3
// bytes are too few for a block align of 4.
TEST_F(MusicDataWaveTest, HeadersWithNothingPlayableAreRefused)
{
    const Bytes data = Chunk("data", test::Pattern(4410 * 4));
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"empty data chunk", CdWave(0)},
        {"less than one frame", test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                                 Chunk("data", test::Pattern(3))}))},
        {"extensible with a coded subformat",
         test::Riff(Join({Chunk("fmt ", test::FmtExtensible(2, 48000, 16, 0x92)), data}))},
        {"format tag 0xFFFF",
         test::Riff(Join({Chunk("fmt ", test::FmtBody(0xFFFF, 2, 44100, 16)), data}))},
        {"0 channels", test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 0, 44100, 16)), data}))},
        {"9 channels", test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 9, 44100, 16)), data}))},
        {"999 Hz", test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 2, 999, 16)), data}))},
        {"1,536,001 Hz", test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 2, 1536001, 16)), data}))},
        {"4,294,967,295 Hz",
         test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 2, 0xFFFFFFFFu, 16)), data}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OpenBytes(c.file), SourceResult::BadFormat);
    }
    // The limits themselves play.
    for (const std::uint32_t rate : {1000u, 1536000u}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(OpenBytes(test::Riff(Join({Chunk("fmt ", test::FmtBody(1, 8, rate, 16)), data}))),
                  SourceResult::Ok);
    }
}

// Title and artist are settled separately: an ID3 value wins over INFO, and INFO fills what ID3
// lacks, in whichever order the chunks stand. LC_ALL is set because the expected decoding of text
// without an encoding mark is stated for a given locale.
TEST_F(MusicDataWaveTest, TitleAndArtistFromId3AndInfo)
{
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    const Bytes fmt = Chunk("fmt ", test::FmtBody(1, 2, 44100, 16));
    const Bytes data = Chunk("data", test::Pattern(64));
    const auto id3 = [](std::initializer_list<Bytes> frames) {
        Bytes all;
        for (const Bytes& f : frames)
            all.insert(all.end(), f.begin(), f.end());
        return Chunk("id3 ", test::Id3v2(3, 0, all, 16));
    };
    // Encoding byte 1 marks UTF-16 text in ID3v2, so the terminator is two zero bytes, which must
    // not show up in the title.
    const Bytes tit2 = test::Id3Frame(
        "TIT2", test::TextBody(1, Join({test::Utf16Bytes(u"Id3 Title", false, true), {0, 0}})));
    // Encoding byte 3 is UTF-8, which ID3v2.4 brought in; it is accepted here inside a tag of
    // major version 3.
    const Bytes tpe1 = test::Id3Frame("TPE1", test::TextBody(3, test::TextBytes("Id3 Artist")));
    // Twenty two-byte characters, which must be recognised as Shift-JIS even under the English
    // locale. The three-character title at the end of the test is tried under a Japanese one.
    const std::string sjis =
        "\x82\xb3\x82\xad\x82\xe7\x82\xcc\x89\xcc\x90\xba\x82\xaa\x95\xb7\x82\xb1\x82\xa6\x82\xe9"
        "\x8f\x74"
        "\x82\xcc\x96\xe9\x82\xcc\x90\xc3\x82\xa9\x82\xc8\x95\xa8\x8c\xea";
    struct Case {
        const char* what;
        Bytes file;
        std::u16string title, artist;
    };
    // Damaged tags cost only their text, never the open. The INFO sub-chunk that claims 5000 bytes
    // still gives "x", the one byte its LIST holds.
    const Case cases[] = {
        {"id3 title, INFO artist",
         test::Riff(
             Join({fmt, id3({tit2}),
                   test::List("INFO", {{"INAM", "Info Title"}, {"IART", "Info Artist"}}), data})),
         u"Id3 Title", u"Info Artist"},
        {"id3 wins both",
         test::Riff(Join({test::List("INFO", {{"IART", "Info Artist"}, {"INAM", "Info Title"}}),
                          fmt, id3({tpe1, tit2}), data})),
         u"Id3 Title", u"Id3 Artist"},
        {"INFO only, Shift-JIS title",
         test::Riff(Join({fmt, test::List("INFO", {{"INAM", sjis}}), data})),
         u"さくらの歌声が聞こえる春の夜の静かな物語", u""},
        {"INFO in UTF-8",
         test::Riff(
             Join({fmt, test::List("INFO", {{"IART", "Bj\xC3\xB6rk Gu\xC3\xB0mundsd\xC3\xB3ttir"}}),
                   data})),
         u"", u"Björk Guðmundsdóttir"},
        {"INFO text of 600 bytes is cut to 512",
         test::Riff(Join({fmt, test::List("INFO", {{"INAM", std::string(600, 'a')}}), data})),
         std::u16string(512, u'a'), u""},
        {"damaged id3 chunk",
         test::Riff(Join({fmt, Chunk("id3 ", test::TextBytes("ID3\3\0\0\x7f\x7f\x7f\x7f")), data})),
         u"", u""},
        {"id3 chunk size past the file",
         test::Riff(Join({fmt, data, Chunk("id3 ", test::Id3v2(3, 0, tit2), 0x7FFFFFFF)})), u"",
         u""},
        {"INFO sub-chunk past the LIST",
         test::Riff(Join({fmt,
                          Chunk("LIST", Join({test::TextBytes("INFO"),
                                              Chunk("INAM", test::TextBytes("x"), 5000)})),
                          data})),
         u"x", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OpenBytes(c.file), SourceResult::Ok);
        const TrackInfo info = Info();
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.artist, c.artist);
        // Tag chunks before or after the data must not change the data size.
        EXPECT_EQ(info.dataSize, 64u);
    }
    // A short Shift-JIS title on a Japanese desktop.
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    ASSERT_EQ(OpenBytes(test::Riff(
                  Join({fmt, test::List("INFO", {{"INAM", "\x93\xfa\x96\x7b\x8c\xea"}}), data}))),
              SourceResult::Ok);
    EXPECT_EQ(Info().title, u"日本語");
    ::unsetenv("LC_ALL");
}

TEST_F(MusicDataWaveTest, InterfaceDefaultsAndTrackInfo)
{
    const SourceTypeInfo* type = wave_.GetTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::u16string(type->name), u"WAVE File");
    EXPECT_EQ(std::u16string(type->extensions), u"wav");

    const std::u16string path = Write(CdWave(kCdFrame16Stereo * 10));
    ASSERT_EQ(OpenPath(path), SourceResult::Ok);
    std::int32_t count = 0;
    EXPECT_EQ(wave_.GetTrackCount(&count), SourceResult::Ok);
    EXPECT_EQ(count, 1);
    // Starts at a value neither getter should return, so the 0 below proves that GetDsdFlag wrote
    // it; that 0 then does the same for the 1 from GetJoinFlag.
    std::int32_t flag = 7;
    EXPECT_EQ(wave_.GetDsdFlag(&flag), SourceResult::Ok);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(wave_.GetJoinFlag(&flag), SourceResult::Ok);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(wave_.GetJoinFlag(nullptr), SourceResult::BadArgument);
    EXPECT_EQ(wave_.SetDsdMode(1), SourceResult::Ok);

    // Filled in beforehand to show what GetTrackInfo touches. A bad index leaves the title alone;
    // a good one replaces path and title, empties fileName and does not touch album.
    TrackInfo info;
    info.fileName = u"mine.wav";
    info.album = u"kept";
    info.title = u"untouched";
    EXPECT_EQ(wave_.GetTrackInfo(1, &info), SourceResult::BadArgument);
    EXPECT_EQ(info.title, u"untouched");
    EXPECT_EQ(wave_.GetTrackInfo(-1, &info), SourceResult::BadArgument);
    ASSERT_EQ(wave_.GetTrackInfo(0, &info), SourceResult::Ok);
    EXPECT_EQ(info.path, path);
    EXPECT_EQ(info.fileName, u"") << "the caller keeps its own name";
    EXPECT_EQ(info.album, u"kept");
    EXPECT_EQ(info.title, u"");
    EXPECT_EQ(info.length, 10u);
    EXPECT_EQ(info.startFrame, 0u);
    EXPECT_EQ(info.endFrame, 9u);
    void* buffer = nullptr;
    EXPECT_EQ(wave_.ReadBlock(&buffer, nullptr), SourceResult::BadArgument);
    EXPECT_EQ(wave_.ReadBlock(nullptr, nullptr), SourceResult::BadArgument);
}

// Opens again with no closing call in between, so Open itself has to drop the earlier file, its
// tags and its read position.
TEST_F(MusicDataWaveTest, ReopeningStartsAfresh)
{
    const Bytes tagged = test::Riff(
        Join({Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
              test::List("INFO", {{"INAM", "First"}}), Chunk("data", test::Pattern(400))}));
    ASSERT_EQ(OpenPath(Write(tagged, "a.wav")), SourceResult::Ok);
    EXPECT_EQ(Info().title, u"First");
    ASSERT_EQ(OpenPath(Write(CdWave(200), "b.wav")), SourceResult::Ok);
    EXPECT_EQ(Info().title, u"") << "no title left from the first file";
    EXPECT_EQ(ReadAll(), test::Pattern(200));
    // b.wav was open until this point. The failed open must not fall back to it, which the read
    // below confirms.
    EXPECT_EQ(OpenBytes(Bytes{}), SourceResult::BadFormat);
    Bytes block;
    EXPECT_EQ(Read(&block), SourceResult::EndOfData) << "a failed open leaves the source closed";
}

}  // namespace
}  // namespace velmar
