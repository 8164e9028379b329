// The capture driver through its own method set, with a host of the test's
// own: every channel of a track recorded, RF64 once the data pass the limit,
// a failed write reported with its reason, the unpaced capture's music range.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "output/DirectHost.h"
#include "output/drivers/capture/CCaptureDriver.h"
#include "output/drivers/capture/CCaptureRun.h"
#include "support/CaptureFiles.h"

namespace velmar::test {
namespace {

class CaptureDriverDirectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmar-capture-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    CaptureOptions Options(AsioLong channels, double pace = 0)
    {
        CaptureOptions o;
        o.name = "Direct capture";
        o.channels = channels;
        o.pace = pace;
        o.folder = folder_;
        return o;
    }
    CaptureFile OnlyFile()
    {
        const auto files = ListCaptureFiles(folder_);
        EXPECT_EQ(files.size(), 1u);
        if (files.empty())
            return {};
        std::string error;
        const auto file = ReadCaptureFile(files[0], &error);
        EXPECT_TRUE(file) << error;
        return file ? *file : CaptureFile{};
    }
    // The file holds `count` frames (at least that many unless exact), and
    // sample c of frame i is Word(firstFrame + i, c).
    static void ExpectWords(const CaptureFile& file, std::uint64_t firstFrame, std::uint64_t count,
                            bool exact = true)
    {
        if (exact)
            ASSERT_EQ(file.Frames(), count);
        else
            ASSERT_GE(file.Frames(), count);
        for (std::uint64_t i = 0; i < file.Frames(); ++i)
            for (unsigned c = 0; c < file.channels; ++c)
                ASSERT_EQ(file.Sample(i, c), Word(firstFrame + i, c))
                    << "frame " << i << " channel " << c;
    }

    std::filesystem::path folder_;
};

TEST_F(CaptureDriverDirectTest, RecordsEveryChannelInTheStandardOrder)
{
    for (const AsioLong channels : {1, 2, 3, 6, 8}) {
        SCOPED_TRACE(channels);
        std::filesystem::remove_all(folder_);
        CCaptureDriver driver(Options(channels));
        ASSERT_EQ(driver.init(nullptr), ASIOTrue);
        AsioLong in = -1, out = -1;
        ASSERT_EQ(driver.getChannels(&in, &out), ASE_OK);
        EXPECT_EQ(out, channels);
        ASSERT_EQ(driver.setSampleRate(48000), ASE_OK);
        DirectHost host(driver);
        ASSERT_EQ(host.Create(channels, 480), ASE_OK);
        host.Run(7);
        ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
        const CaptureFile file = OnlyFile();
        EXPECT_EQ(file.channels, unsigned(channels));
        EXPECT_EQ(file.rate, 48000u);
        ExpectWords(file, 0, 7 * 480, false);
    }
}

// With a low threshold the file goes RF64 in the middle of the run; the
// strict reader finds the 64-bit sizes and every sample.
TEST_F(CaptureDriverDirectTest, GoesRf64PastTheThreshold)
{
    CaptureOptions options = Options(6);
    options.rf64Above = 6 * 4 * 1000;  // past 1000 frames
    CCaptureDriver driver(options);
    ASSERT_EQ(driver.init(nullptr), ASIOTrue);
    DirectHost host(driver);
    ASSERT_EQ(host.Create(6, 512), ASE_OK);
    host.Run(9);
    ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
    const auto files = ListCaptureFiles(folder_);
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "RF64");
    ExpectWords(OnlyFile(), 0, 9 * 512, false);

    // Below the threshold the same run stays plain WAV. The unpaced device
    // goes on switching until the stop arrives, which on a busy machine can be
    // hundreds of halves: the threshold is out of any run's reach.
    std::filesystem::remove_all(files[0]);
    options.rf64Above = std::uint64_t{1} << 40;
    CCaptureDriver plain(options);
    ASSERT_EQ(plain.init(nullptr), ASIOTrue);
    DirectHost again(plain);
    ASSERT_EQ(again.Create(6, 512), ASE_OK);
    again.Run(9);
    ASSERT_EQ(plain.disposeBuffers(), ASE_OK);
    const auto second = ListCaptureFiles(folder_);
    ASSERT_EQ(second.size(), 1u);
    std::ifstream in2(second[0], std::ios::binary);
    in2.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "RIFF");
    ExpectWords(OnlyFile(), 0, 9 * 512, false);
}

// A full disk (the file size limit): the host hears a reset request without
// having asked to stop, getErrorMessage carries the system's reason, and
// the file holds every whole frame that fitted.
TEST_F(CaptureDriverDirectTest, AFailedWriteIsReportedWithItsReason)
{
    CCaptureDriver driver(Options(6));
    ASSERT_EQ(driver.init(nullptr), ASIOTrue);
    DirectHost host(driver);
    ASSERT_EQ(host.Create(6, 512), ASE_OK);

    constexpr rlim_t kLimit = 200003;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ASSERT_EQ(driver.start(), ASE_OK);
    const bool reset = host.WaitForReset();
    ASSERT_EQ(driver.stop(), ASE_OK);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(reset) << "the host never heard of the failure";
    EXPECT_EQ(host.Resets(), 1);

    std::array<char, kAsioErrorMessageLength> text{};
    driver.getErrorMessage(text);
    const std::string message(text.data());
    EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    ASSERT_EQ(driver.disposeBuffers(), ASE_OK);

    const CaptureFile file = OnlyFile();
    const std::uint64_t keep = (kLimit - WavHeaderBytes(6)) / (6 * 4);
    ExpectWords(file, 0, keep);

    // The next run starts afresh, without the old reason.
    std::filesystem::remove_all(ListCaptureFiles(folder_)[0]);
    DirectHost next(driver);
    ASSERT_EQ(next.Create(6, 512), ASE_OK);
    next.Run(2);
    driver.getErrorMessage(text);
    EXPECT_STREQ(text.data(), "");
    EXPECT_EQ(next.Resets(), 0);
}

// The unpaced capture writes only the music: from a start inside the first
// half to an end told after its half had been handed out.
TEST_F(CaptureDriverDirectTest, UnpacedCaptureWritesOnlyTheMusicRange)
{
    struct RangeCase {
        std::uint64_t first;
        std::uint64_t end;
        bool endLate;  // told after the host filled the half after the end
    };
    for (const RangeCase c :
         {RangeCase{100, 2000, false}, RangeCase{100, 2000, true}, RangeCase{0, 512, false},
          RangeCase{700, kNoMusicEnd, false}, RangeCase{1024, 1025, true}}) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.end) +
                     (c.endLate ? " late" : ""));
        std::filesystem::remove_all(folder_);
        CCaptureDriver driver(Options(2));
        ASSERT_EQ(driver.init(nullptr), ASIOTrue);
        DirectHost host(driver);
        ASSERT_EQ(host.Create(2, 512), ASE_OK);
        driver.SetMusicRange(c.first, c.endLate ? kNoMusicEnd : c.end);
        if (c.endLate)
            host.onHalf = [&](std::uint64_t half) {
                if (half * 512 > c.end + 512)
                    driver.SetMusicRange(c.first, c.end);
            };
        host.Run(8);
        ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
        if (c.end == kNoMusicEnd)
            ExpectWords(OnlyFile(), c.first, 8 * 512 - c.first, false);
        else
            ExpectWords(OnlyFile(), c.first, c.end - c.first);
    }
}

// The paced capture records what a DAC would receive, the range aside.
TEST_F(CaptureDriverDirectTest, PacedCaptureKeepsEverything)
{
    CCaptureDriver driver(Options(2, 20.0));
    ASSERT_EQ(driver.init(nullptr), ASIOTrue);
    DirectHost host(driver);
    ASSERT_EQ(host.Create(2, 256), ASE_OK);
    driver.SetMusicRange(100, 300);
    host.Run(4);
    ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
    const CaptureFile file = OnlyFile();
    ASSERT_GE(file.Frames(), 4u * 256);
    for (std::uint64_t i = 0; i < 4 * 256; ++i)
        ASSERT_EQ(file.Sample(i, 1), Word(i, 1)) << i;
}

// A device of eight outputs: the file holds the channels the host made
// buffers for, whichever outputs they are, in output order.
TEST_F(CaptureDriverDirectTest, HoldsTheChannelsThatHaveBuffers)
{
    for (const AsioLong channels : {1, 2, 6, 8}) {
        SCOPED_TRACE(channels);
        std::filesystem::remove_all(folder_);
        CCaptureDriver driver(Options(CCaptureDriver::kMaxChannels, 0));
        ASSERT_EQ(driver.init(nullptr), ASIOTrue);
        AsioLong in = -1, out = -1;
        ASSERT_EQ(driver.getChannels(&in, &out), ASE_OK);
        EXPECT_EQ(in, 0);
        ASSERT_EQ(out, 8);
        DirectHost host(driver);
        ASSERT_EQ(host.Create(channels, 480), ASE_OK);
        for (AsioLong c = 0; c < 8; ++c) {
            ASIOChannelInfo info{};
            info.channel = c;
            ASSERT_EQ(driver.getChannelInfo(&info), ASE_OK);
            EXPECT_EQ(info.isActive, c < channels ? ASIOTrue : ASIOFalse) << c;
        }
        host.Run(3);
        ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
        const CaptureFile file = OnlyFile();
        EXPECT_EQ(file.channels, unsigned(channels));
        ExpectWords(file, 0, 3 * 480, false);
    }
    // More than the device's outputs: refused.
    CCaptureDriver two(Options(2, 0));
    ASSERT_EQ(two.init(nullptr), ASIOTrue);
    DirectHost host(two);
    EXPECT_EQ(host.Create(3, 480), ASE_InvalidParameter);
}

// Multichannel DSD goes into one DSDIFF file, every channel's bytes in place.
TEST_F(CaptureDriverDirectTest, RecordsMultichannelDsd)
{
    for (const AsioLong channels : {2, 5, 6}) {
        SCOPED_TRACE(channels);
        std::filesystem::remove_all(folder_);
        CCaptureDriver driver(Options(CCaptureDriver::kMaxChannels, 0));
        ASSERT_EQ(driver.init(nullptr), ASIOTrue);
        ASIOIoFormat format{};
        format.FormatType = kASIODSDFormat;
        ASSERT_EQ(driver.future(kAsioSetIoFormat, &format), ASE_SUCCESS);
        ASSERT_EQ(driver.setSampleRate(2822400), ASE_OK);
        DirectHost host(driver);
        host.dsd = true;
        ASSERT_EQ(host.Create(channels, 4096), ASE_OK);
        host.Run(4);
        ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
        const CaptureFile file = OnlyFile();
        ASSERT_TRUE(file.dsd);
        EXPECT_EQ(file.rate, 2822400u);
        ASSERT_EQ(file.channels, unsigned(channels));
        const std::uint64_t bytes = file.Frames() / 8;
        ASSERT_GE(bytes, 4u * 4096 / 8);
        for (std::uint64_t i = 0; i < bytes; ++i)
            for (unsigned c = 0; c < file.channels; ++c)
                ASSERT_EQ(file.DsdByte(i, c), DsdWord(i, c)) << i << " " << c;
        // The channel names of the standard layouts.
        std::ifstream in(file.path, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::size_t chnl = whole.find("CHNL");
        ASSERT_NE(chnl, std::string::npos);
        const std::string ids = whole.substr(chnl + 14, 4 * std::size_t(channels));
        const char* expected = channels == 2   ? "SLFTSRGT"
                               : channels == 5 ? "MLFTMRGTC   LS  RS  "
                                               : "MLFTMRGTC   LFE LS  RS  ";
        EXPECT_EQ(ids, expected);
    }
}

// The music range told through the selector: only the unpaced capture takes it.
TEST_F(CaptureDriverDirectTest, MusicRangeSelector)
{
    {
        CCaptureDriver driver(Options(2, 0));
        ASSERT_EQ(driver.init(nullptr), ASIOTrue);
        DirectHost host(driver);
        ASSERT_EQ(host.Create(2, 512), ASE_OK);
        EXPECT_EQ(driver.future(kVelmarMusicRange, nullptr), ASE_InvalidParameter);
        VelmarMusicRange range{300, 1700};
        ASSERT_EQ(driver.future(kVelmarMusicRange, &range), ASE_SUCCESS);
        host.Run(6);
        ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
        ExpectWords(OnlyFile(), 300, 1400);
    }
    std::filesystem::remove_all(folder_);
    CCaptureDriver paced(Options(2, 20.0));
    ASSERT_EQ(paced.init(nullptr), ASIOTrue);
    VelmarMusicRange range{300, 1700};
    EXPECT_EQ(paced.future(kVelmarMusicRange, &range), ASE_NotPresent);
}

}  // namespace
}  // namespace velmar::test
