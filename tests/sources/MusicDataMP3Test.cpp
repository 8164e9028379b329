/*
 * Checks that an MP3 source hands out the encoded signal without the extra samples that encoder
 * and decoder put around it. ReadAll takes a source through Open, GetTrackInfo, SetPlayRange and
 * then ReadBlock until the result is no longer Ok, collecting samples and block sizes. The outcome
 * is compared with the decoder's untrimmed output where equality is possible, and by correlation
 * where lossy coding rules it out. The recurring 529 is the decoder's own delay in samples,
 * skipped at the start on top of the delay a tag announces. Tagged and damaged inputs are built
 * from the fixtures by the helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/TextConvert.h"
#include "sources/CMp3Decoder.h"
#include "sources/CMusicDataMP3.h"
#include "sources/Mp3FrameHeader.h"
#include "sources/Mp3Gapless.h"
#include "sources/Mp3XingRecord.h"
#include "sources/MusicDataFactory.h"
#include "support/Mp3Fixtures.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

using test::Bytes;
using test::Mp3Fixture;

// Both constants count samples of one channel at 44100 Hz. The tests of the 22050 Hz fixtures
// expect half of these values.
constexpr std::uint64_t kSignalSamples = 131300;  // impulse.wav
constexpr std::uint64_t kImpulseAt = 30000;
constexpr Mp3PcmFormat kStereo44{44100, 2, 16};

std::u16string U16(const std::filesystem::path& p)
{
    return Utf8ToUtf16(p.string());
}

// After a failed open only openResult means anything. Otherwise lastResult is the result that
// ended the reading, normally EndOfData. The size announced in info can be larger than what
// arrives in samples, so tests check the two separately.
struct Decoded {
    SourceResult openResult = SourceResult::Ok;
    TrackInfo info;
    std::vector<std::int16_t> samples;
    std::vector<std::uint32_t> blockBytes;
    SourceResult lastResult = SourceResult::Ok;
};

// Opens the file, sets the range and reads every block.
Decoded ReadAll(const std::filesystem::path& path, std::uint8_t gapless = 0,
                double thresholdDb = -96.0, std::optional<std::uint32_t> offset = 0,
                std::optional<std::uint32_t> end = std::nullopt)
{
    Decoded d;
    CMusicDataMP3 source;
    OpenParams params;
    params.path = U16(path);
    params.gapless = gapless;
    params.gaplessThresholdDb = thresholdDb;
    d.openResult = source.Open(params);
    if (d.openResult != SourceResult::Ok)
        return d;
    EXPECT_EQ(source.GetTrackInfo(0, &d.info), SourceResult::Ok);
    // Offset and end count CD frames of 588 samples at 44100 Hz, and the end frame itself is
    // played: an end of 223 with offset 0 covers 224 frames, enough for the whole 131300 samples.
    EXPECT_EQ(source.SetPlayRange(0, end.value_or(d.info.endFrame), offset.value_or(0)),
              SourceResult::Ok);
    // Only a result other than Ok ends the loop. The source must therefore report EndOfData; the
    // base class's way of ending, Ok with a null buffer, would keep it running for ever.
    for (;;) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        d.lastResult = source.ReadBlock(&buffer, &bytes);
        if (d.lastResult != SourceResult::Ok)
            break;
        const auto* s = static_cast<const std::int16_t*>(buffer);
        // The samples are copied before FreeBuffer below, since the block belongs to the source
        // again after that. A sample has 2 bytes, so bytes / 2 counts the samples of both channels
        // in stereo.
        d.samples.insert(d.samples.end(), s, s + bytes / 2);
        d.blockBytes.push_back(bytes);
        EXPECT_TRUE(source.FreeBuffer(buffer));
    }
    return d;
}

std::size_t PeakFrame(const std::vector<std::int16_t>& s, std::size_t channels)
{
    // The index runs over interleaved samples, so dividing by the channel count gives the position
    // in time. The first of several equal peaks wins, and an empty vector gives 0.
    std::size_t best = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > std::abs(s[best]))
            best = i;
    }
    return best / channels;
}

// The decoder's untrimmed output of a whole file.
std::vector<std::int16_t> Raw(const std::filesystem::path& path,
                              const Mp3PcmFormat& format = kStereo44)
{
    return test::RawDecode(test::ReadFileBytes(path), format, 1u << 20);
}

// raw[from ...] equals got exactly.
::testing::AssertionResult SameAsRawFrom(const std::vector<std::int16_t>& got,
                                         const std::vector<std::int16_t>& raw, std::size_t from)
{
    // The first test has to come before the subtraction, which is unsigned and would wrap if from
    // lay past the end. Raw output left over after the compared part is accepted.
    if (from > raw.size() || raw.size() - from < got.size())
        return ::testing::AssertionFailure() << "raw output too short";
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != raw[from + i])
            return ::testing::AssertionFailure() << "differs at sample " << i;
    }
    return ::testing::AssertionSuccess();
}

Bytes WithFile(const Bytes& before, const std::filesystem::path& mp3, const Bytes& after = {})
{
    return test::Join({before, test::ReadFileBytes(mp3), after});
}

// iTunSMPB as an ID3v2.2 COM frame, the way iTunes writes it: 12 hexadecimal fields.
Bytes SmpbTag(std::uint32_t delay, std::uint32_t padding, std::uint64_t samples)
{
    // The 12 fields with their leading spaces take 116 characters, 11 times 9 and once 17 for the
    // 16-digit sample count, so the text fits with its terminator.
    char value[200];
    std::snprintf(value, sizeof value,
                  " 00000000 %08X %08X %016llX 00000000 00000000 00000000 00000000 00000000 "
                  "00000000 00000000 00000000",
                  delay, padding, static_cast<unsigned long long>(samples));
    // Layout of a comment frame: encoding byte 0 for Latin-1, a language of three letters, the
    // description closed by a zero byte, then the text itself.
    Bytes body{0};
    test::PutText(body, "eng");
    test::PutText(body, "iTunSMPB");
    body.push_back(0);
    test::PutText(body, value);
    return test::Id3v2(2, 0, test::Id3Frame22("COM", body));
}

Bytes Id3v1Tag(std::string_view title, std::string_view artist)
{
    Bytes tag = test::TextBytes("TAG");
    // Title, artist and album take 30 bytes each, padded with spaces. A title over 30 characters
    // would be partly overwritten by the artist, and an artist over 60 would run past the vector.
    // The resize below fills the tag up to its fixed 128 bytes.
    Bytes field(90, ' ');
    std::copy(title.begin(), title.end(), field.begin());
    std::copy(artist.begin(), artist.end(), field.begin() + 30);
    tag.insert(tag.end(), field.begin(), field.end());
    tag.resize(128, 0);
    return tag;
}

// Googletest builds a new fixture object for each test, so dir_ is not shared between tests.
// Within one test a loop can pass the same name to Write again for its next case.
class Mp3Source : public ::testing::Test {
protected:
    test::TempDir dir_;

    std::filesystem::path Write(const std::string& name, const Bytes& bytes)
    {
        test::WriteBytes(dir_ / name, bytes);
        return dir_ / name;
    }
};

TEST_F(Mp3Source, LameTagTrimsExactlyToTheEncodedSignal)
{
    for (const char* name : {"cbr.mp3", "vbr.mp3"}) {
        SCOPED_TRACE(name);
        CMp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(U16(Mp3Fixture(name)), -96.0));
        ASSERT_TRUE(decoder.LameValid());
        const std::uint64_t frames = decoder.Frames();
        const std::uint32_t delay = decoder.Delay();
        const std::uint32_t padding = decoder.Padding();
        EXPECT_GT(delay, 0u);
        EXPECT_EQ(decoder.IndexedFrames(), 0u) << "frames come from the tag, nothing indexed";

        const Decoded d = ReadAll(Mp3Fixture(name));
        ASSERT_EQ(d.openResult, SourceResult::Ok);
        EXPECT_EQ(d.lastResult, SourceResult::EndOfData);
        // At the front go the 1152 samples of the Xing frame, the tag's delay and the decoder's
        // 529; a delay of 576, for example, puts the start at raw sample 2257. The frame count in
        // the tag leaves out the Xing frame, so 1152 is missing from this formula but present in
        // the raw offset below.
        EXPECT_EQ(d.samples.size() / 2, frames * 1152 - delay - padding);
        EXPECT_EQ(d.samples.size() / 2, kSignalSamples);
        // The Xing frame decodes to one frame that is not handed out.
        EXPECT_TRUE(SameAsRawFrom(d.samples, Raw(Mp3Fixture(name)), 2 * (1152 + delay + 529)));
        // Coding is lossy, so the peak may move by one sample, but a wrong trim would shift it
        // much further.
        EXPECT_NEAR(static_cast<double>(PeakFrame(d.samples, 2)), kImpulseAt, 1.0);

        EXPECT_EQ(d.info.sourceKind, kSourceMp3);
        EXPECT_EQ(d.info.typeName, u"MP3");
        EXPECT_EQ(d.info.format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(d.info.format.nChannels, 2);
        EXPECT_EQ(d.info.format.nSamplesPerSec, 44100u);
        EXPECT_EQ(d.info.format.nAvgBytesPerSec, 176400u);
        EXPECT_EQ(d.info.format.nBlockAlign, 4);
        EXPECT_EQ(d.info.format.wBitsPerSample, 16);
        EXPECT_EQ(d.info.dataSize, kSignalSamples * 4);
        EXPECT_EQ(d.info.length, 224u) << "131300 samples are 223.3 CD frames, rounded up";
        // Frames are numbered from 0, so the last one is the length minus 1.
        EXPECT_EQ(d.info.endFrame, 223u);
        for (std::uint32_t bytes : d.blockBytes)
            EXPECT_LE(bytes, 44100u * 4);
    }
}

TEST_F(Mp3Source, BrokenLameCrcDecodesTheXingFrameAsAudio)
{
    Bytes bytes = test::ReadFileBytes(Mp3Fixture("cbr.mp3"));
    // The Xing record follows the 4 header bytes and the 32 bytes of side information of an MPEG-1
    // stereo frame, so its byte 130 is byte 166 of the file. One flipped bit is enough to make the
    // CRC fail.
    bytes[4 + 32 + 130] ^= 0x01;  // the low-pass byte, inside the checked range
    const auto path = Write("crc.mp3", bytes);

    CMp3Decoder good;
    ASSERT_TRUE(good.Open(U16(Mp3Fixture("cbr.mp3")), -96.0));
    CMp3Decoder broken;
    ASSERT_TRUE(broken.Open(U16(path), -96.0));
    // The Xing record itself is still recognised. Only its LAME part is rejected, which leaves
    // delay and padding at 0.
    ASSERT_TRUE(broken.Xing().has_value());
    EXPECT_FALSE(broken.LameValid());
    EXPECT_EQ(broken.Frames(), good.Frames() + 1) << "counted by indexing, the Xing frame too";
    EXPECT_EQ(broken.Delay(), 0u);
    EXPECT_EQ(broken.Padding(), 0u);

    const Decoded d = ReadAll(path);
    ASSERT_EQ(d.openResult, SourceResult::Ok);
    EXPECT_EQ(d.info.dataSize, (good.Frames() + 1) * 1152 * 4);
    // Fewer samples come than dataSize announces: the decoder's 529 are skipped at the start, and
    // without padding there is nothing at the end to make up for them.
    EXPECT_EQ(d.samples.size() / 2, (good.Frames() + 1) * 1152 - 529);
    EXPECT_TRUE(SameAsRawFrom(d.samples, Raw(path), 2 * 529));
}

TEST_F(Mp3Source, ItunesCommentGivesGaplessDataOnlyWhenItMakesWholeFrames)
{
    CMp3Decoder tagged;
    ASSERT_TRUE(tagged.Open(U16(Mp3Fixture("cbr.mp3")), -96.0));
    const std::uint64_t frames = tagged.Frames();
    // Chosen so that a delay of 576, this padding and the 131300 samples add up to exactly the
    // frame count times 1152.
    const auto padding = static_cast<std::uint32_t>(frames * 1152 - 576 - kSignalSamples);
    const Decoded reference = ReadAll(Mp3Fixture("cbr.mp3"));

    struct Case {
        const char* name;
        std::uint32_t delay, padding;
        std::uint64_t samples;
        std::uint64_t expectSamples;
    };
    // The second case misses a whole number of frames by one sample. The third adds up, since the
    // 576 moved into the padding, but has no delay. Both comments are ignored, and the output is
    // then that of a file without gapless data: everything but the decoder's 529 samples.
    const Case cases[] = {
        {"whole frames", 576, padding, kSignalSamples, kSignalSamples},
        {"one sample over", 576, padding, kSignalSamples + 1, frames * 1152 - 529},
        {"no delay", 0, padding + 576, kSignalSamples, frames * 1152 - 529},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write(
            "smpb.mp3", WithFile(SmpbTag(c.delay, c.padding, c.samples), Mp3Fixture("notag.mp3")));
        const Decoded d = ReadAll(path);
        ASSERT_EQ(d.openResult, SourceResult::Ok);
        EXPECT_EQ(d.samples.size() / 2, c.expectSamples);
        if (c.expectSamples == kSignalSamples) {
            EXPECT_EQ(d.samples, reference.samples) << "same trimming as the LAME tag gives";
        }
    }
}

TEST_F(Mp3Source, SilenceIsTrimmedBelowTheThresholdOnlyWithTheSwitchOn)
{
    const auto raw = Raw(Mp3Fixture("notag.mp3"));
    // The fixture has no gapless data, so the raw output is a whole number of frames and serves as
    // the measure for the trimmed lengths below.
    const std::uint64_t rawFrames = raw.size() / 2;
    ASSERT_EQ(rawFrames % 1152, 0u);

    // Switch off (or -96 dB): nothing counts as silence.
    for (const auto& [gapless, db] : {std::pair<std::uint8_t, double>{0, -60.0}, {1, -96.0}}) {
        const Decoded d = ReadAll(Mp3Fixture("notag.mp3"), gapless, db);
        ASSERT_EQ(d.openResult, SourceResult::Ok);
        EXPECT_EQ(d.info.dataSize, rawFrames * 4);
        EXPECT_EQ(d.samples.size() / 2, rawFrames - 529);
        EXPECT_TRUE(SameAsRawFrom(d.samples, raw, 2 * 529));
    }

    // -60 dB with the switch on: level 32. The output keeps the decoder
    // delay's worth before the first loud sample and ends on the last one.
    const Decoded d = ReadAll(Mp3Fixture("notag.mp3"), 1, -60.0);
    ASSERT_EQ(d.openResult, SourceResult::Ok);
    // 32768 times 10 to the power of -60/20 is 32.768, cut down to 32. A sample of exactly 32
    // still counts as silence.
    const auto loud = [](std::int16_t s) { return std::abs(s) > 32; };
    const auto first = std::find_if(d.samples.begin(), d.samples.end(), loud);
    ASSERT_NE(first, d.samples.end());
    // The start is put 529 samples ahead of the first loud one, so this distance is exact and not
    // just a lower limit.
    EXPECT_EQ((first - d.samples.begin()) / 2, 529);
    ASSERT_GE(d.samples.size(), 2u);
    // One loud channel in the last stereo pair is enough to keep that pair.
    EXPECT_TRUE(loud(d.samples[d.samples.size() - 1]) || loud(d.samples[d.samples.size() - 2]));
    EXPECT_EQ(d.samples.size() * 2, d.info.dataSize) << "all announced samples come";
    EXPECT_LT(d.samples.size() / 2, rawFrames - 529 - 20000) << "about 0.68 s of leading silence";
    CMp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(U16(Mp3Fixture("notag.mp3")), -60.0));
    EXPECT_GT(decoder.Delay(), 20000u);
    // The output runs from raw sample Delay() + 529 to rawFrames - Padding() + 529. That end lies
    // inside the raw output only while the padding is at least 529, which is why the announced
    // size is reached here but not in the runs above.
    EXPECT_GT(decoder.Padding(), 529u);
    EXPECT_TRUE(SameAsRawFrom(d.samples, raw, 2 * (decoder.Delay() + 529)));
}

// A short first block (an eighth of a second), then blocks of one second.
TEST_F(Mp3Source, Mpeg2MonoGivesOneChannelInBlocksOfOneSecond)
{
    const Decoded d = ReadAll(Mp3Fixture("mono22.mp3"));
    ASSERT_EQ(d.openResult, SourceResult::Ok);
    EXPECT_EQ(d.info.format.nChannels, 1);
    EXPECT_EQ(d.info.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(d.info.format.nBlockAlign, 2);
    EXPECT_EQ(d.info.format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(d.samples.size(), kSignalSamples / 2);
    // The 65650 samples come as 2756, twice 22050 and a rest of 18794, which makes four blocks.
    ASSERT_GE(d.blockBytes.size(), 4u);
    // The division cuts 2756.25 down to 2756 samples before the multiplication, giving 5512 bytes.
    EXPECT_EQ(d.blockBytes[0], 22050u / 8 * 2);
    EXPECT_EQ(d.blockBytes[1], 22050u * 2);
    for (std::uint32_t bytes : d.blockBytes)
        EXPECT_LE(bytes, 22050u * 2);
    EXPECT_NEAR(static_cast<double>(PeakFrame(d.samples, 1)), kImpulseAt / 2.0, 3.0);
}

TEST_F(Mp3Source, Mpeg2StereoFindsItsLameTag)
{
    CMp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(U16(Mp3Fixture("stereo22.mp3")), -96.0));
    // MPEG-2 stereo has 17 bytes of side information where MPEG-1 has 32, so the tag sits at
    // another offset in the first frame.
    EXPECT_TRUE(decoder.LameValid());
    const Decoded d = ReadAll(Mp3Fixture("stereo22.mp3"));
    ASSERT_EQ(d.openResult, SourceResult::Ok);
    EXPECT_EQ(d.info.format.nChannels, 2);
    EXPECT_EQ(d.samples.size() / 2, kSignalSamples / 2);
}

// A LAME tag announcing that many frames, its CRC made to match.
Bytes WithLameFrames(Bytes file, std::uint32_t frames)
{
    // The frame count follows the 4-byte mark and the 4 flag bytes of the Xing record and is
    // stored with the highest byte first.
    const std::size_t at = 4 + 32 + 8;
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t>(frames >> (24 - 8 * i));
    // Has to come after the new count is in place, because the CRC covers the first 190 bytes of
    // the file, the count among them. With a stale CRC the LAME part would be rejected and the
    // announced count would not be used.
    const std::uint16_t crc = Crc16Arc(std::span(file).first(4 + 32 + 154));
    file[4 + 32 + 154] = static_cast<std::uint8_t>(crc >> 8);
    file[4 + 32 + 155] = static_cast<std::uint8_t>(crc);
    return file;
}

TEST_F(Mp3Source, DecodedSizesOfFourGibibytesAreRefused)
{
    const Bytes cbr = test::ReadFileBytes(Mp3Fixture("cbr.mp3"));
    CMp3Decoder plain;
    ASSERT_TRUE(plain.Open(U16(Mp3Fixture("cbr.mp3")), -96.0));
    const std::uint64_t realFrames = plain.Frames();
    struct Case {
        std::uint32_t frames;
        SourceResult result;
    };
    // 932068 frames of 1152 stereo samples are 2^32 + 2048 bytes before trimming.
    for (const Case& c : {Case{932067, SourceResult::Ok}, Case{932069, SourceResult::TooLarge},
                          Case{0xFFFFFFFF, SourceResult::TooLarge}, Case{0, SourceResult::Ok}}) {
        // 932067 frames make 4294964736 bytes, 2560 below 2^32, while 932069 are 6656 above it
        // before trimming. The largest 32-bit count checks that the product is not computed in 32
        // bits, and a count of 0 still opens.
        SCOPED_TRACE(c.frames);
        const Decoded d = ReadAll(Write("big.mp3", WithLameFrames(cbr, c.frames)));
        ASSERT_EQ(d.openResult, c.result);
        if (c.result != SourceResult::Ok)
            continue;
        // Size and length follow the count in the tag, not the frames present. The real audio
        // stops long before the announced end, so no padding is taken off the samples that arrive,
        // only the delay and the decoder's 529.
        const std::uint64_t total = Mp3TrimmedTotal(1152, c.frames, plain.Delay(), plain.Padding());
        EXPECT_EQ(d.info.dataSize, total * 4);
        EXPECT_EQ(d.info.length, Mp3LengthFrames(total, 44100));
        // The frames that exist decode, then the data ends.
        EXPECT_EQ(d.samples.size() / 2,
                  c.frames == 0 ? 0 : realFrames * 1152 - plain.Delay() - 529);
    }
}

TEST_F(Mp3Source, TagsDecideWhereTheAudioLies)
{
    const Decoded plainCbr = ReadAll(Mp3Fixture("cbr.mp3"));
    const Decoded plainNotag = ReadAll(Mp3Fixture("notag.mp3"));
    Bytes title = test::TextBytes("Big");
    const Bytes bigFrame = test::Id3Frame("TIT2", test::TextBody(0, title));
    const Bytes big = test::Id3v2(3, 0, bigFrame, 1536 * 1024);
    Bytes bigDamaged = big;
    bigDamaged[10 + 4] = 0x7F;  // TIT2 size now runs past the tag
    // The same damage in a much smaller tag. Here the search for frames passes through the tag and
    // reaches the audio, while the 1.5 MiB one makes the open fail.
    Bytes smallDamaged = test::Id3v2(3, 0, bigFrame, 300);
    smallDamaged[10 + 4] = 0x7F;
    // The enhanced tag takes 227 bytes and stands directly before the 128 bytes of ID3v1, so the
    // end of the audio is found only if both are taken off.
    Bytes enhanced = test::TextBytes("TAG+");
    enhanced.resize(227, 'x');
    const Bytes v2OnlyTitle = test::Id3v2(3, 0, test::Id3Frame("TIT2", test::TextBody(0, title)));

    struct Case {
        const char* name;
        Bytes before;
        const char* file;
        Bytes after;
        SourceResult open;
        const char16_t* title;
        const char16_t* artist;
    };
    // In the last case the ID3v2 tag has no artist, and the expected artist is empty: the ID3v1
    // value must not fill the gap.
    const Case cases[] = {
        {"1.5 MiB ID3v2 skipped by its size", big, "cbr.mp3", {}, SourceResult::Ok, u"Big", u""},
        {"damaged 1.5 MiB ID3v2 hides the frames",
         bigDamaged,
         "cbr.mp3",
         {},
         SourceResult::BadFormat,
         u"",
         u""},
        {"small damaged ID3v2 searched through",
         smallDamaged,
         "cbr.mp3",
         {},
         SourceResult::Ok,
         u"",
         u""},
        {"ID3v1",
         {},
         "notag.mp3",
         Id3v1Tag("One", "Artist1"),
         SourceResult::Ok,
         u"One",
         u"Artist1"},
        {"TAG+ and ID3v1",
         {},
         "notag.mp3",
         test::Join({enhanced, Id3v1Tag("Two", "A2")}),
         SourceResult::Ok,
         u"Two",
         u"A2"},
        {"ID3v2 replaces every ID3v1 field", v2OnlyTitle, "notag.mp3", Id3v1Tag("One", "Artist1"),
         SourceResult::Ok, u"Big", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write("tagged.mp3", WithFile(c.before, Mp3Fixture(c.file), c.after));
        const Decoded d = ReadAll(path);
        ASSERT_EQ(d.openResult, c.open);
        if (c.open != SourceResult::Ok)
            continue;
        EXPECT_EQ(d.info.title, c.title);
        EXPECT_EQ(d.info.artist, c.artist);
        // Tags may change the title and artist but not one sample, so each case is held against
        // its own fixture read without the added tags.
        const Decoded& plain = std::string_view(c.file) == "cbr.mp3" ? plainCbr : plainNotag;
        EXPECT_EQ(d.info.dataSize, plain.info.dataSize);
        EXPECT_EQ(d.samples, plain.samples);
    }
}

TEST_F(Mp3Source, RangeAndStateErrors)
{
    CMusicDataMP3 source;
    // A pointer that is not null, so that the check below shows ReadBlock clearing it on failure.
    void* buffer = reinterpret_cast<void*>(1);
    std::uint32_t bytes = 7;
    EXPECT_EQ(source.SetPlayRange(0, 10, 0), SourceResult::CannotOpen) << "nothing open";
    EXPECT_EQ(source.ReadBlock(&buffer, &bytes), SourceResult::CannotOpen);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(source.ReadBlock(nullptr, &bytes), SourceResult::BadArgument);
    const SourceTypeInfo* type = source.GetTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::u16string(type->name), u"MP3 File");
    EXPECT_EQ(std::u16string(type->extensions), u"mp3");

    OpenParams params;
    params.path = U16(Mp3Fixture("cbr.mp3"));
    ASSERT_EQ(source.Open(params), SourceResult::Ok);
    std::int32_t count = 0;
    EXPECT_EQ(source.GetTrackCount(&count), SourceResult::Ok);
    EXPECT_EQ(count, 1);
    TrackInfo info;
    // A track number that does not exist must leave the caller's record as it was; this title
    // shows whether it did.
    info.title = u"kept";
    EXPECT_EQ(source.GetTrackInfo(1, &info), SourceResult::BadArgument);
    EXPECT_EQ(info.title, u"kept");
    std::int32_t flag = 5;
    EXPECT_EQ(source.GetDsdFlag(&flag), SourceResult::Ok);
    EXPECT_EQ(flag, 0);

    // An offset past the last frame: the seek fails, also when asked again.
    ASSERT_EQ(source.SetPlayRange(0, 300, 260), SourceResult::Ok);
    // The last frame of this file is 223, so offset 260 lies outside it. SetPlayRange still
    // accepts the range, and the failure comes only from reading.
    EXPECT_EQ(source.ReadBlock(&buffer, &bytes), SourceResult::CannotOpen);
    EXPECT_EQ(source.ReadBlock(&buffer, &bytes), SourceResult::CannotOpen);
    // An end before the offset: nothing to read.
    ASSERT_EQ(source.SetPlayRange(0, 50, 100), SourceResult::Ok);
    EXPECT_EQ(source.ReadBlock(&buffer, &bytes), SourceResult::EndOfData);
    EXPECT_EQ(buffer, nullptr);
    // A range of one CD frame gives 588 samples.
    ASSERT_EQ(source.SetPlayRange(0, 0, 0), SourceResult::Ok);
    ASSERT_EQ(source.ReadBlock(&buffer, &bytes), SourceResult::Ok);
    // The end frame is part of the range, so an end of 0 still plays one frame: 44100 / 75 = 588
    // samples.
    EXPECT_EQ(bytes, 588u * 4);
    source.FreeBuffer(buffer);
    EXPECT_EQ(source.ReadBlock(&buffer, &bytes), SourceResult::EndOfData);

    // Files that open but hold no MP3 stream are broken, as in every format.
    const Bytes cbr = test::ReadFileBytes(Mp3Fixture("cbr.mp3"));
    // Even a genuine first frame of 417 bytes is refused when nothing follows it.
    const std::vector<std::pair<const char*, Bytes>> bad = {
        {"empty", {}},
        {"text", test::TextBytes("not an mp3 at all")},
        {"one frame only", Bytes(cbr.begin(), cbr.begin() + 417)},
        {"zeros", Bytes(100000, 0)},
    };
    // The one source is opened again for each file with no closing call between, so Open has to
    // replace whatever was open before.
    for (const auto& [name, content] : bad) {
        params.path = U16(Write("bad.mp3", content));
        EXPECT_EQ(source.Open(params), SourceResult::BadFormat) << name;
    }
    params.path = U16(dir_ / "missing.mp3");
    // A missing file gives CannotOpen, which keeps it apart from a file that is there but holds no
    // usable stream.
    EXPECT_EQ(source.Open(params), SourceResult::CannotOpen);
    EXPECT_EQ(source.SetPlayRange(0, 10, 0), SourceResult::CannotOpen)
        << "a failed open leaves nothing open";
}

TEST_F(Mp3Source, GarbageBetweenFramesEndsTheAudioThere)
{
    Bytes bytes = test::ReadFileBytes(Mp3Fixture("notag.mp3"));
    const std::size_t damage = bytes.size() / 2;
    // Frames here are about 418 bytes long, so 600 bytes cover at least one whole frame header.
    // The value 0x55 cannot pass for a header, which begins with eleven set bits.
    std::fill(bytes.begin() + damage, bytes.begin() + damage + 600, 0x55);
    const Decoded d = ReadAll(Write("garbage.mp3", bytes));
    ASSERT_EQ(d.openResult, SourceResult::Ok);
    EXPECT_EQ(d.lastResult, SourceResult::EndOfData);
    // Only an estimate, as frames are not all of one length and the damage may start inside one.
    // The limits below therefore allow a frame either way.
    const std::size_t framesBefore = damage / 418;
    EXPECT_LE(d.info.dataSize / 4, (framesBefore + 1) * 1152);
    EXPECT_GE(d.info.dataSize / 4, (framesBefore - 1) * 1152);
    EXPECT_LE(d.samples.size() / 2, d.info.dataSize / 4);
    // One frame more of slack than for the announced size, since the decoder's 529 samples are
    // missing from what arrives.
    EXPECT_GE(d.samples.size() / 2, (framesBefore - 2) * 1152);
}

double Correlation(const std::vector<std::int16_t>& a, std::size_t aFrom,
                   const std::vector<std::int16_t>& b, std::size_t bFrom, std::size_t n)
{
    // Normalised correlation between -1 and 1, where 1 means the same shape at whatever volume.
    // Here n counts interleaved samples, and the caller must keep both spans inside their vectors,
    // as nothing is checked. If either span is silent the result is 0, which avoids a division by
    // zero.
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[aFrom + i];
        const double y = b[bFrom + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The lag (in samples of one channel) in -range .. range at which b best matches a.
long BestLag(const std::vector<std::int16_t>& a, std::size_t aFrom,
             const std::vector<std::int16_t>& b, std::size_t bFrom, std::size_t n, long range)
{
    long best = 0;
    // Below the lowest possible correlation, so the first lag is always taken. Of equal values the
    // earliest lag stays.
    double bestValue = -2;
    for (long lag = -range; lag <= range; ++lag) {
        // The factor 2 moves by whole stereo pairs; an odd shift would compare left with right. A
        // negative lag reaches back, so bFrom must be at least 2 * range.
        const double c = Correlation(a, aFrom, b, bFrom + 2 * lag, n);
        if (c > bestValue) {
            bestValue = c;
            best = lag;
        }
    }
    return best;
}

TEST_F(Mp3Source, SeekStartsAtTheAskedSample)
{
    const Decoded whole = ReadAll(Mp3Fixture("long.mp3"));
    ASSERT_EQ(whole.openResult, SourceResult::Ok);
    ASSERT_EQ(whole.samples.size() / 2, 60u * 44100);
    // The offset is in CD frames, 75 a second, so this starts at 30 seconds.
    const Decoded seeked = ReadAll(Mp3Fixture("long.mp3"), 0, -96.0, 30 * 75);
    ASSERT_EQ(seeked.openResult, SourceResult::Ok);
    EXPECT_EQ(seeked.samples.size() / 2, 30u * 44100) << "the rest of the file";
    // Two frames in, past the missing bit reservoir of the first frame.
    const std::size_t from = 2 * 2304;
    // The matching place in the full decode: 30 seconds of stereo samples plus the same distance
    // that is skipped in the seeked output.
    const std::size_t at = 2 * 30 * 44100 + from;
    // A range of 1200 is wider than one MP3 frame of 1152 samples, so a seek that is off by a
    // whole frame would show up as that lag.
    const long lag = BestLag(seeked.samples, from, whole.samples, at, 8192, 1200);
    EXPECT_LT(std::abs(lag), 1152);
    EXPECT_EQ(lag, 0);
    EXPECT_GT(Correlation(seeked.samples, from, whole.samples, at, 44100), 0.99);
}

TEST_F(Mp3Source, AlbumTracksJoinWithoutGaps)
{
    std::vector<std::int16_t> joined;
    std::vector<std::size_t> joins;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "album" + std::to_string(i);
        const Decoded d = ReadAll(Mp3Fixture(name + ".mp3"));
        ASSERT_EQ(d.openResult, SourceResult::Ok);
        EXPECT_EQ(d.samples.size(), test::WavSamples(Mp3Fixture(name + ".wav")).size())
            << name << ": exactly the samples that were encoded";
        joined.insert(joined.end(), d.samples.begin(), d.samples.end());
        joins.push_back(joined.size());
    }
    // The last entry is the end of the third track, not a join, so two remain to be examined.
    joins.pop_back();
    const Decoded continuous = ReadAll(Mp3Fixture("album.mp3"));
    const std::vector<std::int16_t> original = test::WavSamples(Mp3Fixture("album.wav"));
    ASSERT_EQ(joined.size(), original.size());
    ASSERT_EQ(continuous.samples.size(), original.size());
    // Tracks encoded one by one and the album encoded in one piece do not decode to identical
    // samples, so likeness is tested in place of equality.
    EXPECT_GT(Correlation(joined, 0, continuous.samples, 0, joined.size() / 2 * 2), 0.98);
    for (std::size_t join : joins) {
        SCOPED_TRACE(join / 2);
        // Starts 2048 samples per channel before the join. The 4096 compared below then have the
        // join in their middle, where a gap or a lost sample would shift the second half.
        const std::size_t from = join - 2 * 2048;
        EXPECT_EQ(BestLag(joined, from, original, from, 2 * 4096, 64), 0);
        EXPECT_GT(Correlation(joined, from, original, from, 2 * 4096), 0.97);
        EXPECT_GT(Correlation(joined, from, continuous.samples, from, 2 * 4096), 0.97);
    }
}

TEST(Mp3SourceFactory, ChoosesTheMp3Source)
{
    // The extension is matched in any mix of capitals. The temporary source lives until the end of
    // the whole statement, so the pointer from get() is still valid when it is cast.
    for (const char16_t* path : {u"/a/b.mp3", u"/a/b.MP3", u"/a/b.Mp3"})
        EXPECT_NE(dynamic_cast<CMusicDataMP3*>(CreateSourceForFile(path).get()), nullptr);
    std::unique_ptr<CMusicData> source;
    ASSERT_EQ(CreateSourceForKind(kSourceMp3, nullptr, u"/x.mp3", &source), SourceResult::Ok);
    EXPECT_NE(dynamic_cast<CMusicDataMP3*>(source.get()), nullptr);
}

}  // namespace
}  // namespace velmar
