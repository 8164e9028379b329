/*
 * Checks the arithmetic behind MP3 parsing with fixed tables: decoding a frame header, accepting a
 * first frame, reading the Xing and LAME record, and turning delay, padding or measured silence
 * into trim values. Headers are given as 32-bit numbers in file byte order, and the search tests
 * build whole frames from them by asking the header code for the length. One test reads an encoded
 * fixture file and then damages single bytes of its first frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sources/Mp3FrameHeader.h"
#include "sources/Mp3FrameSearch.h"
#include "sources/Mp3Gapless.h"
#include "sources/Mp3XingRecord.h"
#include "support/Mp3Fixtures.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

using test::Bytes;

TEST(Mp3FrameHeader, FieldsAndTables)
{
    struct Case {
        std::uint32_t header;
        bool valid;
        std::uint32_t bitRate, rate, samples, length;
        std::uint16_t channels;
    };
    const Case cases[] = {
        {0xFFFB9064, true, 128000, 44100, 1152, 417, 2},   // MPEG-1 III 128k joint stereo
        {0xFFFB9264, true, 128000, 44100, 1152, 418, 2},   // padded
        {0xFFFBE0C4, true, 320000, 44100, 1152, 1044, 1},  // mono
        {0xFFFB1404, true, 32000, 48000, 1152, 96, 2},     // the shortest MPEG-1 frame
        {0xFFF380C4, true, 64000, 22050, 576, 208, 1},     // MPEG-2 III mono
        {0xFFF31444, true, 8000, 24000, 576, 24, 2},       // MPEG-2 III 8k
        {0xFFE39064, true, 80000, 11025, 576, 522, 2},     // MPEG-2.5 III
        {0xFFFD9004, true, 160000, 44100, 1152, 522, 2},   // MPEG-1 II
        {0xFFFF9004, true, 288000, 44100, 384, 312, 2},    // MPEG-1 I
        {0xFFFB0064, false, 0, 44100, 1152, 0, 2},         // free format
        {0xFFFBF064, false, 0, 44100, 1152, 0, 2},         // bad bit rate
        {0xFFFB9C64, false, 128000, 0, 1152, 0, 2},        // reserved rate
        {0xFFEB9064, false, 0, 0, 576, 0, 2},              // reserved version
        {0xFFF99064, false, 0, 44100, 0, 0, 2},            // reserved layer
        {0xFFFB9066, false, 128000, 44100, 1152, 0, 2},    // reserved emphasis
        {0x7FFB9064, false, 128000, 44100, 1152, 0, 2},    // no sync
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.header);
        EXPECT_EQ(IsValidMp3Header(c.header), c.valid);
        EXPECT_EQ(Mp3BitRate(c.header), c.bitRate);
        EXPECT_EQ(Mp3SampleRate(c.header), c.rate);
        EXPECT_EQ(Mp3SamplesPerFrame(c.header), c.samples);
        EXPECT_EQ(Mp3FrameLength(c.header), c.length);
        EXPECT_EQ(Mp3Channels(c.header), c.channels);
    }
    // The side information size depends on the version and on mono or stereo. The Xing record
    // starts right behind it, so a wrong size here would make the record impossible to find.
    EXPECT_EQ(Mp3SideInfoSize(0xFFFB9064), 32u);
    EXPECT_EQ(Mp3SideInfoSize(0xFFFBE0C4), 17u);
    EXPECT_EQ(Mp3SideInfoSize(0xFFF380C4), 9u);
    EXPECT_EQ(Mp3SideInfoSize(0xFFF38064), 17u) << "MPEG-2 stereo side information";
}

// Builds a silent frame: the four header bytes, then zeros up to the length the header implies. An
// invalid header has length 0 and yields an empty buffer.
Bytes Frame(std::uint32_t header)
{
    Bytes f;
    test::PutBe(f, header, 4);
    f.resize(Mp3FrameLength(header), 0);
    return f;
}

TEST(Mp3FrameSearch, NeedsTwoValidFramesInTheWindow)
{
    const Bytes a = Frame(0xFFFB9064);
    const Bytes two = test::Join({a, a});
    EXPECT_TRUE(QualifiesAsFirstFrame(two));
    // The window is 833 bytes for two 417-byte frames. The second header is complete and valid
    // there, yet its last body byte is missing and the test fails.
    EXPECT_FALSE(QualifiesAsFirstFrame(std::span(two).first(two.size() - 1)))
        << "second frame not wholly in the window";
    EXPECT_FALSE(QualifiesAsFirstFrame(a));
    Bytes broken = two;
    // Byte 419 is the third byte of the second header. In 0xFC both the bit-rate bits (1111) and
    // the rate bits (11) hold refused values.
    broken[a.size() + 2] = 0xFC;  // second header: reserved rate
    EXPECT_FALSE(QualifiesAsFirstFrame(broken));
    // The two differ in bit rate, padding and channel count, so the search does not compare them.
    EXPECT_TRUE(QualifiesAsFirstFrame(test::Join({Frame(0xFFFB9264), Frame(0xFFFBE0C4)})))
        << "the second frame only has to be valid";
    // Three bytes are less than a header, so the length must be checked before the four bytes are
    // read.
    EXPECT_FALSE(QualifiesAsFirstFrame(Bytes{0xFF, 0xFB, 0x90}));
    EXPECT_FALSE(QualifiesAsFirstFrame({}));
}

TEST(Mp3XingRecord, Crc16ArcCheckValue)
{
    // 0xBB3D is the usual check value of this CRC for the nine digits. The empty input gives 0, so
    // the sum starts at 0 and nothing is mixed in at the end.
    EXPECT_EQ(Crc16Arc(test::TextBytes("123456789")), 0xBB3D);
    EXPECT_EQ(Crc16Arc({}), 0);
}

TEST(Mp3XingRecord, ReadsTheLameExtensionOfAnEncodedFile)
{
    const Bytes file = test::ReadFileBytes(test::Mp3Fixture("cbr.mp3"));
    // Guards the copy of the 417-byte first frame below, which would otherwise run past a missing
    // or short fixture.
    ASSERT_GT(file.size(), 417u);
    const Bytes frame(file.begin(), file.begin() + 417);
    Mp3XingRecord r;
    ASSERT_TRUE(ParseXingRecord(frame, &r));
    EXPECT_TRUE(r.isInfo);
    EXPECT_EQ(r.flags, 0x0Fu);
    EXPECT_TRUE(r.lameValid);
    EXPECT_EQ(r.encoderDelay, 576u);
    EXPECT_EQ(std::string(r.encoderVersion, r.encoderVersion + 4), "LAME");
    // Frames times 1152, less delay and padding, has to return the length of the sound that was
    // encoded.
    EXPECT_EQ(r.frames * 1152 - r.encoderDelay - r.padding, 131300u);
    EXPECT_EQ(r.musicLength, file.size());

    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        bool parsed;
        bool valid;
    };
    // Offsets are 4 header bytes plus 32 bytes of side information, then the place within the
    // record. The record stays readable when its checksum fails and just loses lameValid. Changing
    // the flags from 0x0F to 0x0B clears the table-of-contents bit, and that refuses the record
    // altogether.
    const Case cases[] = {
        {"low-pass changed", 4 + 32 + 130, 0x11, true, false},
        {"tag CRC changed", 4 + 32 + 154, 0x00, true, false},
        {"bytes after the checked range", 4 + 32 + 160, 0x77, true, true},
        {"no table of contents", 4 + 32 + 7, 0x0B, false, false},
        {"identifier", 4 + 32, 'x', false, false},
        {"MPEG-2.5", 1, 0xE3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = frame;
        changed[c.at] = c.value;
        // One record serves all the cases. The one before "no table of contents" leaves lameValid
        // true, so the next checks that a refused frame resets it.
        EXPECT_EQ(ParseXingRecord(changed, &r), c.parsed);
        EXPECT_EQ(r.lameValid, c.valid);
    }
    // Shorter than the record: within the frame's bytes or the frame's own length.
    EXPECT_FALSE(ParseXingRecord(std::span(frame).first(4 + 32 + 155), &r));
    Bytes shortFrame = frame;
    // The buffer still has 417 bytes, so this refusal comes from the length the header gives: 144
    // * 32000 / 44100 = 104.
    shortFrame[2] = 0x10;  // 32 kbps: 104-byte frames cannot hold the record
    EXPECT_FALSE(ParseXingRecord(shortFrame, &r));
}

TEST(Mp3Gapless, ItunesRule)
{
    struct Case {
        std::uint32_t delay, padding;
        std::uint64_t samples;
        std::uint32_t spf;
        std::optional<std::uint64_t> frames;
    };
    // Delay, padding and samples must add up to whole frames: 576 + 1756 + 131300 = 133632 = 116 *
    // 1152, and one sample more is refused. With 528, 2020 and 9190780 a rest of 368 remains. In
    // the last row the 64-bit sum wraps to 0, which divides evenly, so divisibility alone would
    // accept it.
    const Case cases[] = {
        {576, 1756, 131300, 1152, 116},
        {576, 1756, 131301, 1152, std::nullopt},
        {0, 2172, 131300, 1152, std::nullopt},
        {576, 0, 131900, 1152, std::nullopt},
        {528, 2020, 9190780, 576, std::nullopt},
        {528, 20, 1180, 576, 3},
        {1, 1, std::numeric_limits<std::uint64_t>::max() - 1, 1152, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = Mp3GaplessFromSmpb(c.delay, c.padding, c.samples, c.spf);
        ASSERT_EQ(got.has_value(), c.frames.has_value()) << c.samples;
        if (got) {
            EXPECT_EQ(got->frames, *c.frames);
            EXPECT_EQ(got->delay, c.delay);
            EXPECT_EQ(got->padding, c.padding);
        }
    }
}

TEST(Mp3Gapless, TrimmingArithmetic)
{
    // 1152 * 116 - 576 - 1596 = 131460. When the trims reach or exceed the total, the result is 0
    // and must not wrap below it.
    EXPECT_EQ(Mp3TrimmedTotal(1152, 116, 576, 1596), 131460u);
    EXPECT_EQ(Mp3TrimmedTotal(1152, 1, 576, 576), 0u);
    EXPECT_EQ(Mp3TrimmedTotal(1152, 1, 1000, 1000), 0u);
    // The padding is first reduced by 529: 1596 - 529 = 1067 samples come off the end. A padding
    // of 529 or less leaves nothing to cut, reported as no limit, and a cut larger than the total
    // gives a limit of 0.
    EXPECT_EQ(Mp3EndLimit(1152 * 116, 1596), 1152u * 116 - 1067);
    EXPECT_EQ(Mp3EndLimit(1152 * 116, 529), std::nullopt);
    EXPECT_EQ(Mp3EndLimit(1152 * 116, 0), std::nullopt);
    EXPECT_EQ(Mp3EndLimit(100, 1000), 0u);

    struct Level {
        double db;
        std::int16_t level;
    };
    // The level is the full scale times 10^(db/20), cut to a whole number: -60 dB gives 32.7 and
    // so 32, and -96 dB gives about 0.5 and so 0. Levels above 0 dB stop at 32767, and NaN becomes
    // 0 rather than an undefined conversion.
    for (const Level& l :
         {Level{-60.0, 32}, Level{-96.0, 0}, Level{-200.0, 0}, Level{0.0, 32767}, Level{6.0, 32767},
          Level{-6.0, 16422}, Level{std::numeric_limits<double>::quiet_NaN(), 0}})
        EXPECT_EQ(Mp3SilenceLevel(l.db), l.level) << l.db;

    // A stereo frame counts as silent when both of its samples are within the level, by magnitude:
    // -40 ends the leading run and 33 the trailing one. Read as one channel, the same data has
    // three quiet samples at each end.
    const std::vector<std::int16_t> s{0, 0, 5, -40, 0, 0, 33, 0, 1, 1};  // stereo frames
    EXPECT_EQ(LeadingSilence(s, 2, 32), 1u);
    EXPECT_EQ(TrailingSilence(s, 2, 32), 1u);
    EXPECT_EQ(LeadingSilence(s, 1, 32), 3u);
    EXPECT_EQ(TrailingSilence(s, 1, 32), 3u);
    EXPECT_EQ(LeadingSilence(s, 2, 100), 5u) << "all silent";

    struct Silence {
        std::uint64_t leading, trailing, total;
        std::uint32_t delay, padding;
    };
    // The delay is the leading silence less 529, not below 0, and the padding is the trailing
    // silence plus 529. In the third row leading is held to 129999, giving 129470, and nothing is
    // left for trailing, so the padding is 529. In the last row trailing is held to 129999.
    const Silence cases[] = {
        {30000, 20000, 130000, 29471, 20529},
        {400, 0, 130000, 0, 529},
        {130000, 130000, 130000, 129470, 529},  // all silent: one sample is kept
        {0, 130000, 130000, 0, 130528},
    };
    for (const Silence& c : cases) {
        const Mp3GaplessData g = Mp3GaplessFromSilence(c.leading, c.trailing, c.total, 7);
        EXPECT_EQ(g.delay, c.delay) << c.leading;
        EXPECT_EQ(g.padding, c.padding) << c.trailing;
        EXPECT_EQ(g.frames, 7u);
    }

    // The unit is 1/75 second and a started one counts in full: 131300 * 75 / 44100 = 223.3 gives
    // 224.
    EXPECT_EQ(Mp3LengthFrames(131300, 44100), 224u);
    EXPECT_EQ(Mp3LengthFrames(44100, 44100), 75u);
    EXPECT_EQ(Mp3LengthFrames(44101, 44100), 76u);
    EXPECT_EQ(Mp3LengthFrames(0, 44100), 0u);
}

}  // namespace
}  // namespace velmar
