// velmar-play into the capture devices: an album rendered into one file by the
// device paced by the data, and a file left readable by a killed player.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output/drivers/capture/CaptureFormat.h"
#include "plugins/DsdFixtures.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Rates per channel. The DSD rate counts single bits, so a second is 2,822,400 / 8 = 352,800 bytes
// per channel.
constexpr std::uint32_t kPcmRate = 44100;
constexpr std::uint32_t kDsdRate = 2822400;
// The length of the track in the kill test. It must stay well above the second of sound the test
// waits for, or the player could finish before it is killed.
constexpr double kSeconds = 10;

// Also used on a capture that the player is still writing, so the result is a snapshot that may
// end anywhere, even inside the header.
std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends the low bytes of v, lowest first: 44,100 in four bytes becomes 44 AC 00 00. Higher bits
// beyond the given width are dropped.
void Le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The top byte is widened before its shift. As a plain int, a value of 0x80 or more would land in
// the sign bit and spread through the upper half of the 64-bit result.
std::uint64_t Le32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint64_t{p[3]} << 24;
}

std::uint64_t Be64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

// A test signal computed from the frame number, so a check needs no stored copy. The magnitude
// runs from 1 to 30,000 and is never 0, which lets the tests take leading zeros as lead-in. Frame
// 0 gives 1 and -7920 for the two channels; frame 1 of channel 0 gives -32.
std::int16_t PcmSample(std::uint64_t frame, unsigned channel)
{
    const auto v = static_cast<int>((frame * 31 + channel * 7919) % 30000) + 1;
    return static_cast<std::int16_t>(((frame + channel) & 1) ? -v : v);
}

// Writes a 16-bit stereo file whose frame i carries the signal of frame first + i. Passing the end
// of one file as the start of the next makes several files continue one signal.
void WritePcmWav(const fs::path& path, std::uint64_t frames, std::uint64_t first = 0)
{
    std::vector<std::uint8_t> f{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first eight bytes: a 44-byte header less 8 is 36, plus four
    // bytes per frame. The field has 32 bits, which bounds the length a caller may ask for.
    Le(f, 36 + frames * 4, 4);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Le(f, 16, 4);
    Le(f, 1, 2);
    Le(f, 2, 2);
    Le(f, kPcmRate, 4);
    // Bytes per second, 44,100 * 4 = 176,400, followed by the four bytes of a stereo frame and the
    // 16 bits of a sample. They must agree with the channel count and rate above.
    Le(f, kPcmRate * 4, 4);
    Le(f, 4, 2);
    Le(f, 16, 2);
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    Le(f, frames * 4, 4);
    for (std::uint64_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < 2; ++c)
            Le(f, static_cast<std::uint16_t>(PcmSample(first + i, c)), 2);
    test::WriteBytes(path, f);
}

// The data size that a capture file's header tells, 0 while there is none.
std::uint64_t HeaderDataBytes(const std::vector<std::uint8_t>& bytes, bool dsd)
{
    if (!dsd) {
        // The data chunk's size field ends the header.
        const std::size_t header = WavHeaderBytes(2);
        // A file caught before its header is complete counts as telling 0 bytes, which keeps the
        // polling loops waiting instead of reading past the end.
        return bytes.size() >= header ? Le32(&bytes[header - 4]) : 0;
    }
    // The DSD chunk comes last in the header: its size field ends the header.
    const std::size_t header = DsdiffHeaderBytes(2);
    return bytes.size() >= header ? Be64(&bytes[header - 8]) : 0;
}

// The name becomes the suffix of the test's name, so it has to be unique and made of letters,
// digits and underscores.
struct KillCase {
    const char* name;
    bool dsd;
};

class VelmarPlayKilled : public ::testing::TestWithParam<KillCase> {
protected:
    void SetUp() override
    {
        // The folder is made here so that the tests can list it before the player has written
        // anything.
        fs::create_directories(test::CaptureFolder());
        test::ClearCaptureFolder(test::CaptureFolder());
    }

    // Starts the player without waiting for it, so that the test can watch the capture grow and
    // then kill the process. The caller gets the process id, or -1 when fork fails, and has to
    // reap the child with waitpid.
    pid_t Spawn(const std::vector<std::string>& args)
    {
        const fs::path out = dir_ / "out.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            const int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            // The pointers refer to the strings in args, which live until execv replaces the
            // process. The casts are there because execv takes pointers to non-const characters.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VELMAR_PLAY_BIN));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // The null pointer ends the list for execv. That call returns only on failure; _exit
            // then stops the child at once, so that it does not carry on as a second copy of the
            // test program.
            argv.push_back(nullptr);
            ::execv(VELMAR_PLAY_BIN, argv.data());
            ::_exit(127);
        }
        return pid;
    }

    test::TempDir dir_;
};

// Polls the header of the growing file until it tells of more than a second, kills the player,
// then cuts the file to the size its header tells and compares the contents with the track. The
// kill gives the player no chance to finish the file.
TEST_P(VelmarPlayKilled, CaptureFileIsReadableUpToAMomentBeforeTheKill)
{
    const bool dsd = GetParam().dsd;
    fs::path track;
    test::DsdStream stream;
    if (dsd) {
        // 352,800 * 10 gives 3,528,000 bytes for each channel. The stream is kept, as the
        // comparison at the end reads it again.
        stream =
            test::MakeStream(2, static_cast<std::size_t>(kDsdRate / 8 * kSeconds), kDsdRate, 5);
        track = dir_ / "long.dsf";
        test::WriteBytes(track, test::BuildDsf(stream));
    } else {
        track = dir_ / "long.wav";
        WritePcmWav(track, static_cast<std::uint64_t>(kPcmRate * kSeconds));
    }
    // The paced device, so that the run is surely still going when it is killed.
    const pid_t pid =
        Spawn({"--device", "File capture", "--dsd", "native", "--quiet", track.string()});
    // Checked before any kill: a process id of -1 would send the signal to every process the user
    // may signal.
    ASSERT_GT(pid, 0);

    // Wait for the header to tell of more than a second of sound while it runs.
    const std::uint64_t frameBytes = dsd ? 2 : 8;
    // Bytes of a second in the capture: 352,800 * 2 = 705,600 for DSD, and 44,100 * 8 = 352,800
    // for PCM, which is captured as 32-bit samples in two channels.
    const std::uint64_t second = dsd ? kDsdRate / 8 * 2 : kPcmRate * 8;
    fs::path file;
    // The steady clock keeps the limit of a minute right even if the system time is changed during
    // the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::uint64_t told = 0;
    while (told <= second && std::chrono::steady_clock::now() < deadline) {
        const auto files = test::ListCaptureFiles(test::CaptureFolder());
        if (!files.empty()) {
            file = files.back();
            told = HeaderDataBytes(ReadBytes(file), dsd);
        }
        if (told <= second)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    // Once the child is reaped it can write no more, so the file read below is final. kill also
    // succeeds on a process that has ended but was not reaped, which is why the status is what
    // proves the kill.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the player ended before it was killed";
    // Checked after the kill and the wait, so a run that timed out does not leave a player behind.
    ASSERT_GT(told, second) << "the header never told of a second of sound";

    // The header matches bytes that are all in the file; the rest is what came after.
    std::vector<std::uint8_t> bytes = ReadBytes(file);
    const std::size_t header = dsd ? DsdiffHeaderBytes(2) : WavHeaderBytes(2);
    const std::uint64_t size = HeaderDataBytes(bytes, dsd);
    // The header may have been renewed between the last poll and the kill, so the size may have
    // grown but must not have shrunk.
    ASSERT_GE(size, told);
    // The point of the test: the header must not promise bytes that had not reached the file.
    ASSERT_LE(header + size, bytes.size());
    EXPECT_EQ(size % frameBytes, 0u);
    EXPECT_TRUE(!dsd || size % 2 == 0) << "a DSD chunk that needs a pad byte";
    // Dropping what came after the last header update gives the reader a file whose length and
    // header agree.
    bytes.resize(header + size);
    const fs::path cut = dir_ / (dsd ? "cut.dff" : "cut.wav");
    test::WriteBytes(cut, bytes);
    std::string error;
    const auto capture = test::ReadCaptureFile(cut, &error);
    ASSERT_TRUE(capture) << error;

    // After the lead-in silence, the track from its first sample on.
    if (dsd) {
        // Frames() counts single bits per channel here, eight to a byte.
        const std::uint64_t bytesPerChannel = capture->Frames() / 8;
        // DSD silence is not a run of zero samples, so the track is found by its contents: the
        // first 64 bytes of channel 0 must match in a row.
        auto startsAt = [&](std::uint64_t at) {
            for (std::uint64_t j = 0; j < 64; ++j)
                if (at + j >= bytesPerChannel ||
                    capture->DsdByte(at + j, 0) != stream.channels[0][j])
                    return false;
            return true;
        };
        std::uint64_t lead = 0;
        while (lead < bytesPerChannel && !startsAt(lead))
            ++lead;
        // The limit is 176,400 bytes per channel. The capture holds more than twice that, so a
        // search that ran to the end without a match fails here too.
        ASSERT_LT(lead, kDsdRate / 8 / 2) << "no track in the first half second";
        std::uint64_t mismatches = 0;
        for (std::uint64_t i = lead; i < bytesPerChannel; ++i)
            for (unsigned c = 0; c < 2; ++c)
                mismatches += capture->DsdByte(i, c) != stream.channels[c][i - lead];
        EXPECT_EQ(mismatches, 0u);
    } else {
        // The test signal has no zero sample, so the first nonzero one is the start of the track.
        std::uint64_t lead = 0;
        while (lead < capture->Frames() && capture->Sample(lead, 0) == 0)
            ++lead;
        ASSERT_LT(lead, kPcmRate / 2) << "no track in the first half second";
        std::uint64_t mismatches = 0;
        // A 16-bit sample sits in the upper half of the 32-bit one: -7920 is expected as
        // -519,045,120. Counting mismatches gives one failure instead of one per sample.
        for (std::uint64_t f = lead; f < capture->Frames(); ++f)
            for (unsigned c = 0; c < 2; ++c)
                mismatches += capture->Sample(f, c) != PcmSample(f - lead, c) * 65536;
        EXPECT_EQ(mismatches, 0u);
    }
}

// The first bytes of a file (at most count).
std::vector<std::uint8_t> ReadHead(const fs::path& path, std::size_t count)
{
    // A short file makes read fail, yet gcount still tells how many bytes arrived, and the buffer
    // shrinks to that. Reading just the header keeps polling cheap while the capture grows.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A repeated title joins itself: round after round from one start of the
// device, in one file, as a DAC would hear it (the paced capture).
class VelmarPlayRepeat : public VelmarPlayKilled {};

// The base class takes parameters, but this is a plain TEST_F: GetParam() has no value here and
// must not be called.
TEST_F(VelmarPlayRepeat, RepeatedTitlePlaysAsOneRun)
{
    constexpr std::uint64_t kFrames = kPcmRate / 2;
    constexpr std::uint64_t kRounds = 4;
    constexpr std::uint64_t kLead = kPcmRate / 10;
    // 4,410 frames of lead-in and four rounds of 22,050 make 92,610 frames, or 740,880 bytes at
    // eight per frame.
    const std::uint64_t wanted = (kLead + kRounds * kFrames) * 8;
    const fs::path track = dir_ / "short.wav";
    WritePcmWav(track, kFrames);
    const pid_t pid =
        Spawn({"--device", "File capture", "--repeat", "title", "--quiet", track.string()});
    ASSERT_GT(pid, 0);
    // The header tells what is on disk, renewed each second.
    const std::size_t header = WavHeaderBytes(2);
    fs::path file;
    std::uint64_t told = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (told < wanted && std::chrono::steady_clock::now() < deadline) {
        const auto files = test::ListCaptureFiles(test::CaptureFolder());
        if (!files.empty()) {
            // The first file is watched; the check for exactly one file after the kill shows that
            // there was no other.
            file = files.front();
            told = HeaderDataBytes(ReadHead(file, header), false);
        }
        if (told < wanted)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_GE(told, wanted) << "the capture never told of four rounds";
    EXPECT_EQ(test::ListCaptureFiles(test::CaptureFolder()).size(), 1u) << "no restart per round";
    std::size_t starts = 0;
    // rfind with position 0 can match at the start of the line only, so this counts the log lines
    // that begin with "start".
    for (const std::string& line : test::ReadCaptureLog(test::CaptureFolder()))
        starts += line.rfind("start", 0) == 0;
    EXPECT_EQ(starts, 1u);

    // The header may have been renewed since: it tells what is on disk.
    std::vector<std::uint8_t> bytes = ReadBytes(file);
    const std::uint64_t size = HeaderDataBytes(bytes, false);
    ASSERT_GE(size, told);
    ASSERT_LE(header + size, bytes.size());
    bytes.resize(header + size);
    const fs::path cut = dir_ / "cut.wav";
    test::WriteBytes(cut, bytes);
    std::string error;
    const auto capture = test::ReadCaptureFile(cut, &error);
    ASSERT_TRUE(capture) << error;
    // The lead-in is checked to its exact length, since the rounds below are compared from frame
    // 4,410 on.
    for (std::uint64_t f = 0; f < kLead; ++f)
        ASSERT_EQ(capture->Sample(f, 0), 0) << "the lead-in, frame " << f;
    std::uint64_t mismatches = 0;
    // The modulo restarts the signal each round. Frame 22,050 must be the first sample again, 1 in
    // channel 0, where an unbroken signal would have 23,551; a gap or a lost frame shifts
    // everything after it and shows as mismatches.
    for (std::uint64_t f = 0; f < kRounds * kFrames; ++f)
        for (unsigned c = 0; c < 2; ++c)
            mismatches += capture->Sample(kLead + f, c) != PcmSample(f % kFrames, c) * 65536;
    EXPECT_EQ(mismatches, 0u) << "round after round without a gap";
}

// The device paced by the data renders an album folder into one file, the
// tracks back to back, bit-exact, faster than they play, and nothing else.
TEST(VelmarPlayUnpaced, AlbumFolderRendersIntoOneGaplessFile)
{
    fs::create_directories(test::CaptureFolder());
    test::ClearCaptureFolder(test::CaptureFolder());
    test::TempDir dir;
    fs::create_directories(dir / "album");
    // 66,157, 44,433, 30,001 and 88,200 frames, 228,791 in total. Three of the lengths are not
    // whole tenths of a second, so a track padded or cut to such a step would show.
    const std::vector<std::uint64_t> lengths = {66150 + 7, 44100 + 333, 30001, 88200};
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // Each track starts the signal where the previous one ended; track 2 begins with frame
        // 66,157. The whole album is thus one run of PcmSample, and the number in the name gives
        // the order within the folder.
        WritePcmWav(dir / "album" / ("track " + std::to_string(i + 1) + ".wav"), lengths[i], total);
        total += lengths[i];
    }
    const fs::path out = dir / "out.txt";
    const std::string command =
        std::string("'") + VELMAR_PLAY_BIN + "' --device 'File capture (unpaced)' --quiet '" +
        (dir / "album").string() + "' </dev/null >'" + out.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    // system() returns a wait status, which has to be taken apart before it is compared. On
    // failure the message shows what the player printed.
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        << std::string(ReadBytes(out).begin(), ReadBytes(out).end());

    const auto files = test::ListCaptureFiles(test::CaptureFolder());
    ASSERT_EQ(files.size(), 1u) << "the album in one run of the device";
    std::string error;
    const auto capture = test::ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(capture) << error;
    // The render is the decode: no lead-in before the first sample, nothing
    // after the last.
    ASSERT_EQ(capture->Frames(), total);
    // Compared from frame 0 with no search for a start: an inserted or missing frame at a track
    // boundary would put all later tracks out of step.
    std::uint64_t mismatches = 0;
    for (std::uint64_t f = 0; f < total; ++f)
        for (unsigned c = 0; c < 2; ++c)
            mismatches += capture->Sample(f, c) != PcmSample(f, c) * 65536;
    EXPECT_EQ(mismatches, 0u);
}

// A track refused at its turn between two playable ones is skipped: the
// run ends only after the last one, and both play whole.
TEST(VelmarPlayUnpaced, ATrackRefusedBetweenTwoDoesNotEndTheRun)
{
    fs::create_directories(test::CaptureFolder());
    test::ClearCaptureFolder(test::CaptureFolder());
    test::TempDir dir;
    constexpr std::uint64_t kFrames = 13230;
    // The two files hold frames 0 to 13,229 and 13,230 to 26,459 of the signal, so the captures
    // cannot be mistaken for each other.
    WritePcmWav(dir / "first.wav", kFrames, 0);
    WritePcmWav(dir / "last.wav", kFrames, kFrames);
    // DSD of the 48 kHz family cannot be converted to PCM: the renderer refuses it.
    test::WriteBytes(dir / "refused.dsf", test::BuildDsf(test::MakeStream(2, 16384, 3072000, 5)));
    const fs::path out = dir / "out.txt";
    const std::string command =
        std::string("'") + VELMAR_PLAY_BIN +
        "' --device 'File capture (unpaced)' --dsd pcm --quiet '" + (dir / "first.wav").string() +
        "' '" + (dir / "refused.dsf").string() + "' '" + (dir / "last.wav").string() +
        "' </dev/null >'" + out.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    // Read before the checks so that each failure message can include what the player said.
    const std::vector<std::uint8_t> said = ReadBytes(out);
    const std::string text(said.begin(), said.end());
    ASSERT_TRUE(WIFEXITED(raw));
    // The refused track shows in the exit status although the other two play.
    EXPECT_EQ(WEXITSTATUS(raw), 1) << "a track did not play\n" << text;
    EXPECT_NE(text.find("3072000"), std::string::npos) << text;

    const auto files = test::ListCaptureFiles(test::CaptureFolder());
    ASSERT_EQ(files.size(), 2u) << "the tracks before and after the refused one\n" << text;
    // Relies on the capture files being listed in the order they were played: file i is compared
    // with the signal from frame i * 13,230 on.
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string error;
        const auto capture = test::ReadCaptureFile(files[i], &error);
        ASSERT_TRUE(capture) << error;
        std::uint64_t lead = 0;
        while (lead < capture->Frames() && capture->Sample(lead, 0) == 0)
            ++lead;
        // Asserted before the comparison, both to show that the track is whole and to keep the
        // reads below within the capture.
        ASSERT_GE(capture->Frames(), lead + kFrames) << files[i];
        std::uint64_t mismatches = 0;
        for (std::uint64_t f = 0; f < kFrames; ++f)
            for (unsigned c = 0; c < 2; ++c)
                mismatches += capture->Sample(lead + f, c) != PcmSample(i * kFrames + f, c) * 65536;
        EXPECT_EQ(mismatches, 0u) << files[i];
    }
}

// Runs the kill test once per format, with the case's name as the suffix.
INSTANTIATE_TEST_SUITE_P(Formats, VelmarPlayKilled,
                         ::testing::Values(KillCase{"pcm_wav", false}, KillCase{"dsd_dff", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar

#endif
