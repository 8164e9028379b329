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
#include "output/drivers/capture/CaptureFormat.h"

namespace velmar::test {
namespace {

const std::u16string kUnpaced = u"File capture (unpaced)";

TEST(CaptureFormat, WavHeaderBytes)
{
    const std::vector<std::uint8_t> expected = {
        'R',  'I',  'F',  'F',  0x2C, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E',  // 36 + 8
        'f',  'm',  't',  ' ',  16,   0,    0,    0,    1,   0,   2,   0,    // PCM, 2 channels
        0x44, 0xAC, 0x00, 0x00,                                              // 44100
        0x20, 0x62, 0x05, 0x00,                                              // 352800 bytes/s
        8,    0,    32,   0,                                                 // align 8, 32 bits
        'd',  'a',  't',  'a',  8,    0,    0,    0};
    EXPECT_EQ(WavHeader(2, 44100, 8), expected);
    EXPECT_EQ(WavHeader(8, 50000000, 0).size(), kWavHeaderBytes);
    // Sizes stop at the 32-bit limit in whole frames.
    const std::vector<std::uint8_t> big = WavHeader(2, 44100, 1ull << 33);
    EXPECT_EQ(big[40] | big[41] << 8 | big[42] << 16 | std::uint32_t(big[43]) << 24,
              WavDataLimit(2));
    EXPECT_EQ(WavDataLimit(2) % 8, 0u);
}

TEST(CaptureFormat, DsdiffHeaderChunks)
{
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
    EXPECT_EQ(h[76] << 8 | h[77], 2);
    EXPECT_EQ(tag(78), "SLFT");
    EXPECT_EQ(tag(82), "SRGT");
    EXPECT_EQ(tag(86), "CMPR");
    EXPECT_EQ(be64(90), 20u);
    EXPECT_EQ(tag(98), "DSD ");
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
    EXPECT_EQ(CaptureFileName(1, CaptureKind::Pcm, 44100), "0001-pcm-44100.wav");
    EXPECT_EQ(CaptureFileName(2, CaptureKind::Dsd, 2822400), "0002-dsd-2822400.dff");
    EXPECT_EQ(CaptureFileName(12345, CaptureKind::Pcm, 8000), "12345-pcm-8000.wav");
    EXPECT_EQ(CaptureFileNumber("0007-pcm-44100.wav"), 7u);
    EXPECT_EQ(CaptureFileNumber("12345-dsd-1.dff"), 12345u);
    EXPECT_EQ(CaptureFileNumber("capture.log"), 0u);
    EXPECT_EQ(CaptureFileNumber("007-pcm.wav"), 0u);
    EXPECT_EQ(CaptureFileNumber("0007"), 0u);
}

TEST(CaptureFormat, PreferredBufferIsAboutFiftyMilliseconds)
{
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(44100), 2208);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(48000), 2400);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(2822400), 141120);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(8000), 400);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(50000000), CCaptureDriver::kMaxBufferSize);
    EXPECT_EQ(CCaptureDriver::PreferredBufferSize(100), CCaptureDriver::kMinBufferSize);
}

class CaptureDriverTest : public DeviceTest {
protected:
    // Opens, runs until the host filled `halves` buffers, stops.
    void RunHalves(PatternFeeder& feeder, std::uint64_t halves)
    {
        TestHost::SetSwitch([&](AsioLong index) {
            if (feeder.Filled() < halves)
                feeder.Fill(index);
            else
                ASIOStop();  // from the driver's own thread
        });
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
        ASSERT_GE(file.data.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.data.begin()));
        EXPECT_EQ(file.data.size() % feeder.BytesPerHalf(), 0u);
    }
};

TEST_F(CaptureDriverTest, UnpacedPcmWritesExactlyTheBytesFed)
{
    CAsioOutputDevice device;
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
    EXPECT_EQ(file->Frames(), 301u * 2208);  // the stop request's own half is kept too
    EXPECT_GT(TestHost::TimeInfoCalls().load(), 0);
    EXPECT_EQ(ReadCaptureLog(CaptureFolder()),
              (std::vector<std::string>{"open 44100 pcm 2 2208", "start 0001-pcm-44100.wav",
                                        "stop " + std::to_string(file->Frames()), "close"}));
}

TEST_F(CaptureDriverTest, UnpacedDsdWritesExactlyTheBytesFed)
{
    CAsioOutputDevice device;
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

TEST_F(CaptureDriverTest, PlainBufferSwitchIsUsedWithoutTimeInfo)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 48000, 0, TestHost::Callbacks(false)), 0);
    PatternFeeder feeder(device);
    TestHost::TimeInfoCalls() = 0;
    RunHalves(feeder, 20);
    EXPECT_EQ(TestHost::TimeInfoCalls().load(), 0);
    device.Close();
    const auto file = ReadCaptureFile(ListCaptureFiles(CaptureFolder()).at(0));
    ASSERT_TRUE(file);
    ExpectCaptured(*file, feeder);
}

TEST_F(CaptureDriverTest, RunsAreNumberedInOrder)
{
    {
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
    CScopedDriverProvider variant(std::make_shared<CCaptureVariantProvider>(options));
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(u"Capture for a full disk", c.rate, c.transport, TestHost::Callbacks()),
              0);
    PatternFeeder feeder(device);
    TestHost::SetSwitch([&](AsioLong index) { feeder.Fill(index); });

    // Writes beyond the limit fail with EFBIG, as they would with ENOSPC.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = c.limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ASSERT_EQ(ASIOStart(), ASE_OK);
    const bool stopped = WaitFor([] {
        ASIOSamples pos;
        ASIOTimeStamp stamp;
        return ASIOGetSamplePosition(&pos, &stamp) == ASE_SPNotAdvancing;
    });
    const std::uint64_t filledAtStop = feeder.Filled();
    ASIOStop();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(stopped) << "the driver kept calling back on a full disk";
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
    const std::uint64_t header = dsd ? DsdiffHeaderBytes(unsigned(c.channels)) : kWavHeaderBytes;
    const std::uint64_t frameBytes = std::uint64_t(c.channels) * (dsd ? 1 : 4);
    std::uint64_t keep = (c.limit - header) / frameBytes * frameBytes;
    while (dsd && header + keep + keep % 2 > c.limit)
        keep -= frameBytes;
    EXPECT_EQ(file->data.size(), keep);
    const std::vector<std::uint8_t> expected = feeder.Expected(feeder.Filled());
    ASSERT_LE(file->data.size(), expected.size());
    EXPECT_TRUE(std::equal(file->data.begin(), file->data.end(), expected.begin()));
    const auto log = ReadCaptureLog(CaptureFolder());
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], "start " + files[0].filename().string());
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
    std::atomic<std::uint64_t> firstNs{0}, lastNs{0};
    std::atomic<std::uint64_t> firstPos{0}, lastPos{0};
    TestHost::SetSwitch([&](AsioLong index) {
        feeder.Fill(index);
        ASIOSamples pos;
        ASIOTimeStamp stamp;
        if (ASIOGetSamplePosition(&pos, &stamp) != ASE_OK)
            return;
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

    const double half = double(CCaptureDriver::PreferredBufferSize(48000)) / 48000;
    const double played = double(feeder.Filled()) * half;
    // Within 1 % and the two halves a start hands out at once.
    EXPECT_NEAR(played, wall, wall * 0.01 + 2 * half);
    // The reported positions advance at the rate as well.
    const double seconds = double(lastNs - firstNs) / 1e9;
    ASSERT_GT(seconds, 4.0);
    EXPECT_NEAR(double(lastPos - firstPos) / 48000, seconds, seconds * 0.02);
}

}  // namespace
}  // namespace velmar::test
