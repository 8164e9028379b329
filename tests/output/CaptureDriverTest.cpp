/*
 * Checks capture output at two levels. The format tests compare headers, file names, unit ranges
 * and interleaving with expected values worked out in the tests. The driver tests run the device
 * through the ASIO calls: a PatternFeeder built on the opened device fills each half from the
 * driver's callback, and the finished file is read back and compared with the bytes the feeder can
 * reproduce. The order matters: open the device, build the feeder, install the switch callback,
 * start, stop, and close before reading the log, because its last expected line is written by the
 * close.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "output/AsioDevice.h"
#include "output/CAsioOutputDevice.h"
#include "output/DeviceFixture.h"
#include "output/drivers/capture/CCaptureDriver.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"
#include "output/drivers/capture/CCaptureRun.h"
#include "output/drivers/capture/CaptureFormat.h"

namespace velmar::test {
namespace {

// Devices are opened by name, and the name selects the pacing: this one runs as fast as the host
// returns, while "File capture" keeps real time.
const std::u16string kUnpaced = u"File capture (unpaced)";

// Reads a little-endian field at a byte offset. The caller must make sure that four bytes exist
// there, since the index is not checked.
std::uint32_t Le32At(const std::vector<std::uint8_t>& h, std::size_t at)
{
    // The top byte is widened to unsigned first: as a promoted int, a byte of 0x80 or more shifted
    // by 24 would not fit. The sum is then unsigned too, so 0xFFFFFFFF reads back as itself.
    return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | std::uint32_t(h[at + 3]) << 24;
}
std::uint64_t Le64At(const std::vector<std::uint8_t>& h, std::size_t at)
{
    // The low word comes first. The high word is widened before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    return Le32At(h, at) | std::uint64_t{Le32At(h, at + 4)} << 32;
}

// Fixes the whole plain header byte for byte: 12 bytes of RIFF and WAVE, 36 of JUNK, 24 of fmt and
// 8 of data make 80. The rate of 352800 bytes per second is 44100 frames of 8 bytes.
TEST(CaptureFormat, WavHeaderBytes)
{
    const std::vector<std::uint8_t> expected = {
        'R',  'I',  'F',  'F',  80 - 8 + 8, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E',  // 72 + 8
        'J',  'U',  'N',  'K',  28,         0,    0,    0,                         // room for ds64
        0,    0,    0,    0,    0,          0,    0,    0,    0,   0,   0,   0,   0, 0,
        0,    0,    0,    0,    0,          0,    0,    0,    0,   0,   0,   0,   0, 0,  //
        'f',  'm',  't',  ' ',  16,         0,    0,    0,    1,   0,   2,   0,  // PCM, 2 channels
        0x44, 0xAC, 0x00, 0x00,                                                  // 44100
        0x20, 0x62, 0x05, 0x00,                                                  // 352800 bytes/s
        8,    0,    32,   0,                                                     // align 8, 32 bits
        'd',  'a',  't',  'a',  8,          0,    0,    0};
    EXPECT_EQ(WavHeader(2, 44100, 8), expected);
    EXPECT_EQ(WavHeaderBytes(2), expected.size());
    EXPECT_EQ(WavHeaderBytes(1), expected.size());
    // The RIFF size counts the header after its first 8 bytes, here 80 - 8 = 72, plus the data.
    // The data may therefore grow only until that sum reaches 0xFFFFFFFF.
    EXPECT_EQ(WavPlainDataLimit(2), 0xFFFFFFFFull - 72);
}

// Above two channels the fmt body grows from 16 to 40 bytes, so the header is 104 bytes and the
// data chunk starts at 96. The offsets below follow from that layout.
TEST(CaptureFormat, WavExtensibleAboveTwoChannels)
{
    const std::vector<std::uint8_t> h = WavHeader(6, 48000, 24 * 10);
    ASSERT_EQ(h.size(), WavHeaderBytes(6));
    ASSERT_EQ(h.size(), 104u);
    EXPECT_EQ(std::string(h.begin() + 48, h.begin() + 52), "fmt ");
    EXPECT_EQ(Le32At(h, 52), 40u);
    EXPECT_EQ(h[56] | h[57] << 8, 0xFFFE);  // WAVE_FORMAT_EXTENSIBLE
    EXPECT_EQ(h[58] | h[59] << 8, 6);
    EXPECT_EQ(Le32At(h, 60), 48000u);
    EXPECT_EQ(Le32At(h, 64), 48000u * 24);
    EXPECT_EQ(h[68] | h[69] << 8, 24);  // block align
    EXPECT_EQ(h[70] | h[71] << 8, 32);
    EXPECT_EQ(h[72] | h[73] << 8, 22);  // extension size
    EXPECT_EQ(h[74] | h[75] << 8, 32);  // valid bits
    EXPECT_EQ(Le32At(h, 76), 0x3Fu);    // FL FR FC LFE BL BR
    const std::vector<std::uint8_t> pcmGuid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 80, h.begin() + 96), pcmGuid);
    EXPECT_EQ(std::string(h.begin() + 96, h.begin() + 100), "data");
    EXPECT_EQ(Le32At(h, 100), 240u);
    EXPECT_EQ(Le32At(h, 4), 104u - 8 + 240);

    // Channel counts with their speaker masks. Counts above eight get mask 0, which assigns no
    // speaker positions.
    struct MaskCase {
        unsigned channels;
        std::uint32_t mask;
    };
    for (const MaskCase c :
         {MaskCase{3, 0x7}, MaskCase{4, 0x33}, MaskCase{5, 0x37}, MaskCase{6, 0x3F},
          MaskCase{7, 0x70F}, MaskCase{8, 0x63F}, MaskCase{9, 0}, MaskCase{32, 0}}) {
        EXPECT_EQ(WavChannelMask(c.channels), c.mask) << c.channels;
        // Offset 76 holds the mask only in the extensible layout, so the cases start at three
        // channels. The data size of 0 keeps the header valid without any audio.
        EXPECT_EQ(Le32At(WavHeader(c.channels, 44100, 0), 76), c.mask) << c.channels;
    }
}

// Past the limit the same bytes become RF64: the JUNK room holds ds64 with
// the 64-bit sizes and the 32-bit ones read 0xFFFFFFFF; the data never move.
TEST(CaptureFormat, Rf64PastThePlainLimit)
{
    // The data size under test and the limit it must exceed. The limit is a parameter, so 1008
    // bytes against a limit of 1000 exercises the switch without a huge size; the one-channel case
    // fits 32 bits by itself but not once the header is added.
    struct Rf64Case {
        unsigned channels;
        std::uint64_t data;
        std::uint64_t above;
    };
    for (const Rf64Case c : {Rf64Case{2, 8ull << 30, WavPlainDataLimit(2)}, Rf64Case{2, 1008, 1000},
                             Rf64Case{6, 5ull << 32, WavPlainDataLimit(6)},
                             Rf64Case{1, 0xFFFFFFFFull, WavPlainDataLimit(1)}}) {
        // A size equal to the limit still gives plain RIFF, so the limit is inclusive. Both
        // headers must have the same length, because the audio after them stays where it is.
        const std::vector<std::uint8_t> plain = WavHeader(c.channels, 96000, c.above, c.above);
        const std::vector<std::uint8_t> h = WavHeader(c.channels, 96000, c.data, c.above);
        ASSERT_EQ(h.size(), plain.size());
        ASSERT_EQ(h.size(), WavHeaderBytes(c.channels));
        EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(plain.begin() + 12, plain.begin() + 16), "JUNK");
        EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RF64");
        EXPECT_EQ(Le32At(h, 4), 0xFFFFFFFFu);
        EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 12), "WAVE");
        EXPECT_EQ(std::string(h.begin() + 12, h.begin() + 16), "ds64");
        EXPECT_EQ(Le32At(h, 16), 28u);
        EXPECT_EQ(Le64At(h, 20), h.size() - 8 + c.data);      // RIFF size
        EXPECT_EQ(Le64At(h, 28), c.data);                     // data size
        // A frame is four bytes for each channel, so 1008 bytes of stereo are 126 frames. The
        // division drops a partial frame, as in the one-channel case.
        EXPECT_EQ(Le64At(h, 36), c.data / (4 * c.channels));  // sample frames
        EXPECT_EQ(Le32At(h, 44), 0u);                         // no table
        // fmt is the same; data says 0xFFFFFFFF.
        EXPECT_TRUE(std::equal(h.begin() + 48, h.end() - 4, plain.begin() + 48));
        EXPECT_EQ(Le32At(h, h.size() - 4), 0xFFFFFFFFu);
    }
}

TEST(CaptureFormat, MusicUnitsOfAHalf)
{
    // One half of a buffer against the span of music. Positions are in samples, with the end
    // exclusive, while the result is in units of perUnit samples.
    struct UnitCase {
        std::uint64_t halfFirst;
        std::size_t units;
        unsigned perUnit;
        std::uint64_t first, end;
        std::size_t from, count;
    };
    // This end value stands for music whose end is not known, so only its start can cut the range.
    const std::uint64_t none = kNoMusicEnd;
    for (const UnitCase c : {
             UnitCase{0, 100, 1, 0, none, 0, 100},     // everything
             UnitCase{0, 100, 1, 30, none, 30, 70},    // the start within the half
             UnitCase{100, 100, 1, 30, none, 0, 100},  // a later half
             UnitCase{0, 100, 1, 130, none, 0, 0},     // all before the music
             UnitCase{100, 100, 1, 0, 150, 0, 50},     // the end within the half
             UnitCase{200, 100, 1, 0, 150, 0, 0},      // past the end
             UnitCase{0, 100, 1, 20, 40, 20, 20},      // both in one half
             UnitCase{0, 100, 1, 40, 40, 0, 0},        // empty music
             UnitCase{0, 10, 8, 12, 70, 1, 8},         // DSD bytes: any sample counts
             UnitCase{80, 10, 8, 0, 81, 0, 1},
         }) {
        // A unit counts when any of its samples is music. With 8 samples per unit and music from
        // 12 to 70, unit 1 (samples 8 to 15) is the first and unit 8 (64 to 71) the last, which
        // gives 8 units from 1.
        const UnitRange r = MusicUnits(c.halfFirst, c.units, c.perUnit, c.first, c.end);
        EXPECT_EQ(r.count, c.count) << c.halfFirst << " " << c.first << " " << c.end;
        // An empty range has no meaningful start, so first is compared only when there are units.
        if (c.count > 0) {
            EXPECT_EQ(r.first, c.from) << c.halfFirst << " " << c.first << " " << c.end;
        }
    }
}

TEST(CaptureFormat, InterleavedUnitsMatchTheUnitByUnitOrder)
{
    // Lengths on both sides of the wide steps, each unit size and channel count the files take.
    struct Case {
        std::size_t unitBytes;
        std::size_t channels;
        std::size_t units;
    };
    const Case cases[] = {{1, 2, 0},    {1, 2, 1},  {1, 2, 15}, {1, 2, 16}, {1, 2, 17}, {1, 2, 47},
                          {1, 2, 4096}, {1, 1, 33}, {1, 6, 35}, {4, 2, 19}, {4, 8, 5},  {3, 2, 7}};
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> planes(c.channels);
        std::vector<const std::uint8_t*> pointers;
        // Each byte depends on its position and its channel, so a swapped channel or a shifted
        // unit shows up as a wrong value.
        for (std::size_t ch = 0; ch < c.channels; ++ch) {
            planes[ch].resize(c.units * c.unitBytes);
            for (std::size_t i = 0; i < planes[ch].size(); ++i)
                planes[ch][i] = static_cast<std::uint8_t>(i * 7 + ch * 61 + 1);
            pointers.push_back(planes[ch].data());
        }
        // The reference order is built the slow way: unit by unit, in each unit channel by
        // channel, with the bytes of a unit kept together.
        std::vector<std::uint8_t> expected;
        for (std::size_t u = 0; u < c.units; ++u)
            for (std::size_t ch = 0; ch < c.channels; ++ch)
                for (std::size_t b = 0; b < c.unitBytes; ++b)
                    expected.push_back(planes[ch][u * c.unitBytes + b]);
        // One spare byte after the units shows a write past them.
        std::vector<std::uint8_t> out(expected.size() + 1, 0xEE);
        InterleaveUnits(pointers, c.unitBytes, c.units, out);
        EXPECT_EQ(out.back(), 0xEE) << c.unitBytes << "x" << c.channels << "x" << c.units;
        out.pop_back();
        EXPECT_EQ(out, expected) << c.unitBytes << "x" << c.channels << "x" << c.units;
    }
}

TEST(CaptureFormat, DsdiffHeaderChunks)
{
    // DSDIFF is big-endian, and each chunk has a 4-byte id and an 8-byte size, so a chunk body
    // starts 12 bytes after its id. The stereo header takes 130 bytes.
    const std::vector<std::uint8_t> h = DsdiffHeader(2, 2822400, 10);
    ASSERT_EQ(h.size(), DsdiffHeaderBytes(2));
    auto be64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | h[at + i];
        return v;
    };
    auto tag = [&](std::size_t at) { return std::string(h.begin() + at, h.begin() + at + 4); };
    EXPECT_EQ(tag(0), "FRM8");
    // The form size leaves out its own 12 bytes: 130 - 12 + 10 = 128 for ten data bytes.
    EXPECT_EQ(be64(4), h.size() - 12 + 10);
    EXPECT_EQ(tag(12), "DSD ");
    EXPECT_EQ(tag(16), "FVER");
    EXPECT_EQ(be64(20), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 28, h.begin() + 32),
              (std::vector<std::uint8_t>{1, 5, 0, 0}));
    EXPECT_EQ(tag(32), "PROP");
    EXPECT_EQ(tag(44), "SND ");
    EXPECT_EQ(tag(48), "FS  ");
    EXPECT_EQ(be64(52), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 60, h.begin() + 64),
              (std::vector<std::uint8_t>{0x00, 0x2B, 0x11, 0x00}));
    EXPECT_EQ(tag(64), "CHNL");
    EXPECT_EQ(be64(68), 10u);
    // The channel count takes two bytes and each channel id four, which gives the chunk size of 10
    // for stereo.
    EXPECT_EQ(h[76] << 8 | h[77], 2);
    EXPECT_EQ(tag(78), "SLFT");
    EXPECT_EQ(tag(82), "SRGT");
    EXPECT_EQ(tag(86), "CMPR");
    EXPECT_EQ(be64(90), 20u);
    EXPECT_EQ(tag(98), "DSD ");
    // The compression name is stored as a length byte and 14 characters. These 15 bytes are odd,
    // so a zero pad follows, and with the 4-byte id the chunk body is 20 bytes.
    EXPECT_EQ(h[102], 14);
    EXPECT_EQ(std::string(h.begin() + 103, h.begin() + 117), "not compressed");
    EXPECT_EQ(h[117], 0);
    EXPECT_EQ(be64(32 + 4), 118u - 44u);  // PROP body ends where the DSD chunk begins
    EXPECT_EQ(tag(118), "DSD ");
    EXPECT_EQ(be64(122), 10u);
    // An odd data size is followed by a pad byte that FRM8 counts.
    EXPECT_EQ(be64(4) + 2, [&] {
        const auto odd = DsdiffHeader(2, 2822400, 11);
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | odd[4 + i];
        return v;
    }());
}

TEST(CaptureFormat, FileNamesAndNumbers)
{
    // Numbers are padded to four digits but not cut, so 12345 keeps all five. The kind picks both
    // the middle part and the extension.
    EXPECT_EQ(CaptureFileName(1, CaptureKind::Pcm, 44100), "0001-pcm-44100.wav");
    EXPECT_EQ(CaptureFileName(2, CaptureKind::Dsd, 2822400), "0002-dsd-2822400.dff");
    EXPECT_EQ(CaptureFileName(12345, CaptureKind::Pcm, 8000), "12345-pcm-8000.wav");
    EXPECT_EQ(CaptureFileNumber("0007-pcm-44100.wav"), 7u);
    EXPECT_EQ(CaptureFileNumber("12345-dsd-1.dff"), 12345u);
    // Zero means the name is not a capture file. Fewer than four digits, or a number with nothing
    // after it, do not count, so run numbers start at 1.
    EXPECT_EQ(CaptureFileNumber("capture.log"), 0u);
    EXPECT_EQ(CaptureFileNumber("007-pcm.wav"), 0u);
    EXPECT_EQ(CaptureFileNumber("0007"), 0u);
}

TEST(CaptureFormat, PreferredBufferIsAboutFiftyMilliseconds)
{
    // A twentieth of 44100 is 2205, which is adjusted to 2208; 48000 gives exactly 2400. Extreme
    // rates are clamped to the driver's limits below.
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(44100), 2208);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(48000), 2400);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(2822400), 141120);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(8000), 400);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(50000000), CCaptureDriver::kMaxBufferSize);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(100), CCaptureDriver::kMinBufferSize);
}

// Adds to the device fixture a run of a fixed number of halves and the comparison of a capture
// with its feeder.
class CaptureDriverTest : public DeviceTest {
protected:
    // Opens, runs until the host filled `halves` buffers, stops.
    void RunHalves(PatternFeeder& feeder, std::uint64_t halves)
    {
        // The callback holds references to the arguments of this call, so the run must be over
        // before they go away. The next run installs its own callback.
        TestHost::SetSwitch([&](AsioLong index) {
            if (feeder.Filled() < halves)
                feeder.Fill(index);
            else
                ASIOStop();  // from the driver's own thread
        });
        // A stop from inside the callback cannot be joined there, so the test first waits until
        // the position no longer advances, then stops again from its own thread.
        ASSERT_EQ(ASIOStart(), ASE_OK);
        ASSERT_TRUE(WaitFor([&] {
            ASIOSamples pos;
            ASIOTimeStamp stamp;
            return ASIOGetSamplePosition(&pos, &stamp) == ASE_SPNotAdvancing;
        }));
        ASSERT_EQ(ASIOStop(), ASE_OK);  // waits for the file to be complete
    }

    // The capture holds exactly what the host put into the halves it filled;
    // a half the host left untouched (the one in which it asked to stop) is
    // whatever the buffer held before.
    void ExpectCaptured(const CaptureFile& file, const PatternFeeder& feeder)
    {
        const std::vector<std::uint8_t> expected = feeder.Expected(feeder.Filled());
        // The file may be longer than the expected bytes by the half in which the stop was asked
        // for, but it must consist of whole halves.
        ASSERT_GE(file.data.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.data.begin()));
        EXPECT_EQ(file.data.size() % feeder.BytesPerHalf(), 0u);
    }
};

// A full PCM run, checked through the file name, the parsed header, the audio and the log.
TEST_F(CaptureDriverTest, UnpacedPcmWritesExactlyTheBytesFed)
{
    CAsioOutputDevice device;
    device.SetPlayedChannels(2);
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    RunHalves(feeder, 300);
    device.Close();

    const auto files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "0001-pcm-44100.wav");
    std::string error;
    const auto file = ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(file) << error;
    EXPECT_FALSE(file->dsd);
    EXPECT_EQ(file->rate, 44100u);
    EXPECT_EQ(file->channels, 2u);
    ExpectCaptured(*file, feeder);
    EXPECT_EQ(feeder.Filled(), 300u);
    // 300 filled halves and the one that only asked to stop make 301 x 2208 = 664608 frames.
    EXPECT_EQ(file->Frames(), 301u * 2208);  // the stop request's own half is kept too
    EXPECT_GT(TestHost::TimeInfoCalls().load(), 0);
    EXPECT_EQ(ReadCaptureLog(CaptureFolder()),
              (std::vector<std::string>{"open 44100 pcm 2 2208", "start 0001-pcm-44100.wav",
                                        "stop " + std::to_string(file->Frames()), "close"}));
}

// The same run in DSD, selected by transport 1. The buffer size in the log counts one-bit samples,
// so 141120 of them are 17640 bytes for each channel.
TEST_F(CaptureDriverTest, UnpacedDsdWritesExactlyTheBytesFed)
{
    CAsioOutputDevice device;
    device.SetPlayedChannels(2);
    ASSERT_EQ(device.Open(kUnpaced, 2822400, 1, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    RunHalves(feeder, 200);
    device.Close();

    const auto files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "0001-dsd-2822400.dff");
    std::string error;
    const auto file = ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->dsd);
    EXPECT_EQ(file->rate, 2822400u);
    EXPECT_EQ(file->channels, 2u);
    ExpectCaptured(*file, feeder);
    EXPECT_EQ(ReadCaptureLog(CaptureFolder()),
              (std::vector<std::string>{"open 2822400 dsd 2 141120", "start 0001-dsd-2822400.dff",
                                        "stop " + std::to_string(file->Frames()), "close"}));
}

// A host whose callbacks offer no time info must be served through the plain buffer switch, with
// the same bytes recorded.
TEST_F(CaptureDriverTest, PlainBufferSwitchIsUsedWithoutTimeInfo)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 48000, 0, TestHost::Callbacks(false)), 0);
    PatternFeeder feeder(device);
    // Cleared before the run, so that the check afterwards sees only calls made by this run.
    TestHost::TimeInfoCalls() = 0;
    RunHalves(feeder, 20);
    EXPECT_EQ(TestHost::TimeInfoCalls().load(), 0);
    device.Close();
    const auto file = ReadCaptureFile(ListCaptureFiles(CaptureFolder()).at(0));
    ASSERT_TRUE(file);
    ExpectCaptured(*file, feeder);
}

// Numbering continues after the highest number already in the folder. Each start makes a new file,
// whether or not the device was reopened in between.
TEST_F(CaptureDriverTest, RunsAreNumberedInOrder)
{
    {
        // Only the name of this file matters: it takes number 7, so the next run must be 8. Its
        // content is not a capture, which is why the reading loop below starts at index 1.
        std::ofstream(CaptureFolder() / "0007-pcm-48000.wav") << "older run";
    }
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, TestHost::Callbacks()), 0);
    PatternFeeder first(device);
    RunHalves(first, 5);
    PatternFeeder second(device);
    RunHalves(second, 5);
    device.Close();
    ASSERT_EQ(device.Open(kUnpaced, 5644800, 1, TestHost::Callbacks()), 0);
    PatternFeeder third(device);
    RunHalves(third, 5);
    device.Close();
    const auto files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[1].filename(), "0008-pcm-44100.wav");
    EXPECT_EQ(files[2].filename(), "0009-pcm-44100.wav");
    EXPECT_EQ(files[3].filename(), "0010-dsd-5644800.dff");
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(ReadCaptureFile(files[i]));
}

// A format and a size limit in bytes. Limits that do not fall on a frame or pad boundary make the
// driver cut its data to what fits.
struct FullDiskCase {
    const char* label;
    AsioLong channels;
    double rate;
    int transport;
    rlim_t limit;  // the file-size limit that stands for a full disk
};

class CaptureFullDiskTest : public CaptureDriverTest,
                            public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(CaptureFullDiskTest, StopsCleanlyAndKeepsWhatWasWritten)
{
    const FullDiskCase& c = GetParam();
    CaptureOptions options;
    options.name = "Capture for a full disk";
    options.channels = c.channels;
    options.pace = 0;
    // The device can be opened by the name in the options only while this registration exists. It
    // is declared before the device, so it is destroyed after it.
    CScopedDriverProvider variant(std::make_shared<CCaptureVariantProvider>(options));
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(u"Capture for a full disk", c.rate, c.transport, TestHost::Callbacks()),
              0);
    PatternFeeder feeder(device);
    TestHost::SetSwitch([&](AsioLong index) { feeder.Fill(index); });

    // Writes beyond the limit fail with EFBIG, as they would with ENOSPC.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error that the driver can handle.
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. The
    // limit covers the whole process, so it is lifted before the files are examined.
    limited.rlim_cur = c.limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ASSERT_EQ(ASIOStart(), ASE_OK);
    const bool stopped = WaitFor([] {
        ASIOSamples pos;
        ASIOTimeStamp stamp;
        return ASIOGetSamplePosition(&pos, &stamp) == ASE_SPNotAdvancing;
    });
    // Taken once the driver reports that it no longer advances; any later callback would raise the
    // count.
    const std::uint64_t filledAtStop = feeder.Filled();
    ASIOStop();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(stopped) << "the driver kept calling back on a full disk";
    // An unpaced driver that was still running would switch many halves in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(feeder.Filled(), filledAtStop);  // no more callbacks after the failure
    device.Close();

    const auto files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 1u);
    std::string error;
    const auto file = ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(file) << error;
    EXPECT_LE(std::filesystem::file_size(files[0]), c.limit);
    // Every whole frame that fitted is kept (a DSD chunk with room for its pad byte).
    const bool dsd = c.transport == 1;
    const std::uint64_t header =
        dsd ? DsdiffHeaderBytes(unsigned(c.channels)) : WavHeaderBytes(unsigned(c.channels));
    // A DSD frame is one byte for each channel, a PCM frame four.
    const std::uint64_t frameBytes = std::uint64_t(c.channels) * (dsd ? 1 : 4);
    // For stereo PCM, (1000003 - 80) / 8 gives 124990 whole frames, so 999920 bytes are kept and
    // the last 3 bytes below the limit stay unused.
    std::uint64_t keep = (c.limit - header) / frameBytes * frameBytes;
    // An odd DSD size needs a pad byte that must fit as well. In mono with an even header, an odd
    // limit leaves an odd size and no room for the pad, so one frame is given up; an even limit is
    // filled exactly.
    while (dsd && header + keep + keep % 2 > c.limit)
        keep -= frameBytes;
    EXPECT_EQ(file->data.size(), keep);
    const std::vector<std::uint8_t> expected = feeder.Expected(feeder.Filled());
    // The feeder supplied more than could be stored, so here the file must be the beginning of
    // what was fed, not the other way round.
    ASSERT_LE(file->data.size(), expected.size());
    EXPECT_TRUE(std::equal(file->data.begin(), file->data.end(), expected.begin()));
    const auto log = ReadCaptureLog(CaptureFolder());
    // Open, start, error, stop and close: the failure adds one line, and the stop still reports
    // the frames that were kept.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], "start " + files[0].filename().string());
    // Searching backwards from position 0 tests for a prefix. The system's reason after the colon
    // is left open.
    EXPECT_EQ(log[2].rfind("error cannot write " + files[0].filename().string() + ": ", 0), 0u)
        << log[2];
    EXPECT_EQ(log[3], "stop " + std::to_string(file->Frames()));
    EXPECT_EQ(log[4], "close");
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureFullDiskTest,
                         ::testing::Values(FullDiskCase{"pcm", 2, 44100, 0, 1000003},
                                           FullDiskCase{"dsd", 2, 2822400, 1, 1000003},
                                           FullDiskCase{"dsd_mono_odd", 1, 2822400, 1, 1000003},
                                           FullDiskCase{"dsd_mono_even", 1, 2822400, 1, 1000002}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaptureDriverTest, PacedModeKeepsRealTime)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(u"File capture", 48000, 0, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    // Written on the driver's thread and read by the test, hence atomic.
    std::atomic<std::uint64_t> firstNs{0}, lastNs{0};
    std::atomic<std::uint64_t> firstPos{0}, lastPos{0};
    TestHost::SetSwitch([&](AsioLong index) {
        feeder.Fill(index);
        ASIOSamples pos;
        ASIOTimeStamp stamp;
        if (ASIOGetSamplePosition(&pos, &stamp) != ASE_OK)
            return;
        // A zero stamp means that none has been stored yet, so the first valid one becomes the
        // start of the measured span.
        if (firstNs == 0) {
            firstNs = AsioToUint64(stamp);
            firstPos = AsioToUint64(pos);
        }
        lastNs = AsioToUint64(stamp);
        lastPos = AsioToUint64(pos);
    });
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(ASIOStart(), ASE_OK);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_EQ(ASIOStop(), ASE_OK);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    device.Close();

    // One half is 2400 / 48000 = 0.05 s, so five seconds take about 100 halves and the tolerance
    // is about 0.15 s.
    const double half = double(CCaptureDriver::PreferredBufferSize(48000)) / 48000;
    const double played = double(feeder.Filled()) * half;
    // Within 1 % and the two halves a start hands out at once.
    EXPECT_NEAR(played, wall, wall * 0.01 + 2 * half);
    // The reported positions advance at the rate as well.
    const double seconds = double(lastNs - firstNs) / 1e9;
    // The span must be long enough for the 2 % below to mean something. It also shows that stamps
    // kept arriving through most of the run.
    ASSERT_GT(seconds, 4.0);
    EXPECT_NEAR(double(lastPos - firstPos) / 48000, seconds, seconds * 0.02);
}

}  // namespace
}  // namespace velmar::test
