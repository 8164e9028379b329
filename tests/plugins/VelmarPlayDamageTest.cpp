// velmar-play on files that are damaged, cut short (before and while they
// play), change their format between frames or hold more than their header
// tells: what can be played is played, and one line per track says what was
// wrong and where; the exit status stays 0.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/DsdFixtures.h"
#include "plugins/PlayerProcess.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An unreadable file comes back empty, without an error. The callers that patch bytes index
// straight into the result.
Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    test::WriteBytes(path, bytes);
}

// The assertion ends this helper, not the test that called it: after a failed command the test is
// marked as failed and goes on.
void Shell(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Quotes a path for the shell, which keeps spaces harmless as long as the path holds no single
// quote itself.
std::string Q(const fs::path& p)
{
    return "'" + p.string() + "'";
}

// How many times `text` holds `piece`.
std::size_t Count(const std::string& text, const std::string& piece)
{
    // The search resumes one character after each match, so overlapping matches count separately.
    // The pieces must not be empty.
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The offset of the first audio frame of a FLAC file: past the metadata blocks.
std::size_t FlacAudioStart(const Bytes& f)
{
    // The walk starts after the "fLaC" marker and goes from block to block until one has the top
    // bit of its first byte set. It needs a well-formed file, as no bound is checked.
    std::size_t at = 4;
    for (;;) {
        const bool last = (f[at] & 0x80) != 0;
        at += 4 + (std::size_t{f[at + 1]} << 16 | std::size_t{f[at + 2]} << 8 | f[at + 3]);
        if (last)
            return at;
    }
}

class VelmarPlayDamage : public ::testing::Test {
protected:
    // OnlyCapture() expects a single file in the folder, so leftovers would make it report none.
    void SetUp() override { test::ClearCaptureFolder(test::CaptureFolder()); }

    test::PlayerProcessRun Play(const fs::path& track)
    {
        return test::RunPlayerProcess(
            {VELMAR_PLAY_BIN, "--device", "File capture (unpaced)", track.string()}, dir_.path());
    }

    // A stereo 16-bit tone of `seconds` at `rate`, never silent.
    fs::path Wav(const std::string& name, double seconds, int rate = 44100, int channels = 2)
    {
        const fs::path wav = dir_ / name;
        Shell("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
              Q(wav) + " synth " + std::to_string(seconds) + " sine 440 sine 661 vol 0.5");
        return wav;
    }

    // The WAV it encodes stays in the folder as name + ".wav". The damage test reads it again as
    // the undamaged reference.
    fs::path Flac(const std::string& name, double seconds, int rate = 44100, int channels = 2)
    {
        const fs::path wav = Wav(name + ".wav", seconds, rate, channels);
        const fs::path flac = dir_ / name;
        Shell("flac -s -f -o " + Q(flac) + " " + Q(wav));
        return flac;
    }

    // Gives nothing when the folder holds no file, more than one, or one that cannot be read.
    // Callers therefore check with one has_value() that the player made exactly one readable
    // capture.
    std::optional<test::CaptureFile> OnlyCapture()
    {
        const auto files = test::ListCaptureFiles(test::CaptureFolder());
        if (files.size() != 1)
            return std::nullopt;
        return test::ReadCaptureFile(files[0]);
    }

    test::TempDir dir_;
};

// Inverts bytes in the audio, plays the file, and compares the capture with the original WAV to
// measure the silence. The measured start and length must equal those in the player's message.
TEST_F(VelmarPlayDamage, DamagedFramesArePlayedAsSilenceAndSaidOnce)
{
    const fs::path flac = Flac("damaged.flac", 10);
    Bytes b = ReadBytes(flac);
    // Two damaged stretches, both well inside the audio.
    for (const double where : {0.45, 0.7})
        for (std::size_t i = 0; i < 24; ++i) {
            // Each stretch inverts 24 bytes, seven apart, so it spans 162 bytes of the file.
            // Inverting guarantees that each of those bytes changes.
            const auto at = static_cast<std::size_t>(b.size() * where) + i * 7;
            b[at] = static_cast<std::uint8_t>(~b[at]);
        }
    WriteBytes(flac, b);

    const test::PlayerProcessRun run = Play(flac);
    EXPECT_EQ(run.status, 0) << run.err;
    // Group 1 is the second at which the damage starts; groups 2 and 3 are the whole seconds and
    // the hundredths of the silence. They are compared with the measured values at the end of the
    // test.
    const std::regex line(
        "Audio file is damaged at 0:0([0-9]), ([0-9]+)\\.([0-9]{2}) s replaced by "
        "silence \\(\"" +
        flac.string() + "\"\\)");
    // The match refers into run.err instead of copying it, so that string has to outlive the uses
    // of m below.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.err, m, line)) << run.err;
    // Two separate stretches are damaged, yet one line has to cover both.
    EXPECT_EQ(Count(run.err, "damaged at"), 1u) << run.err;

    // The timeline is kept, and the line tells where the silence starts and how long it is.
    const auto captured = OnlyCapture();
    ASSERT_TRUE(captured.has_value());
    // Ten seconds at 44,100 Hz. The capture may be longer by a lead-in, but not shorter.
    const std::uint64_t frames = 441000;
    ASSERT_GE(captured->Frames(), frames);
    Shell("sox " + Q(dir_ / "damaged.flac.wav") + " -t raw " + Q(dir_ / "orig.raw"));
    const Bytes raw = ReadBytes(dir_ / "orig.raw");
    // Two bytes per sample and two channels: frame 1,000 of channel 1 starts at byte (1000 * 2 +
    // 1) * 2 = 4,002. The factor moves the 16-bit value to the upper half of 32 bits, as in the
    // capture.
    const auto original = [&raw](std::uint64_t f, unsigned c) {
        return static_cast<std::int16_t>(raw[(f * 2 + c) * 2] | raw[(f * 2 + c) * 2 + 1] << 8) *
               65536;
    };
    // Where the track starts in the capture (after any lead-in silence).
    std::uint64_t lead = 0;
    // Matches 64 frames of channel 0, from frame 1,000 of the track on. That is about 0.02 s in,
    // far ahead of the first damage at 45 percent of the file.
    const auto startsAt = [&](std::uint64_t at) {
        for (std::uint64_t f = 0; f < 64; ++f)
            if (captured->Sample(at + 1000 + f, 0) != original(1000 + f, 0))
                return false;
        return true;
    };
    // The condition on the length comes first and keeps the comparison within the capture. Leaving
    // the loop by it means that no start was found, which the next check reports.
    while (lead + frames <= captured->Frames() && !startsAt(lead))
        ++lead;
    ASSERT_LE(lead + frames, captured->Frames()) << "the track is not in the capture";
    std::uint64_t first = 0;
    std::uint64_t silent = 0;
    for (std::uint64_t f = 0; f < frames; ++f) {
        bool differs = false;
        for (unsigned c = 0; c < 2; ++c) {
            const std::int32_t s = original(f, c);
            const std::int32_t got = captured->Sample(lead + f, c);
            // A frame counts as changed when either channel differs, and a differing sample has to
            // be 0: damaged sound must not come through as noise.
            differs = differs || got != s;
            if (got != s) {
                EXPECT_EQ(got, 0) << "frame " << f;
            }
        }
        if (differs) {
            // The count is still 0 at the first changed frame, so its position is recorded once.
            // Frames of the second stretch add to the length but leave the start alone.
            if (silent == 0)
                first = f;
            ++silent;
        }
    }
    ASSERT_GT(silent, 0u);
    // Integer division cuts to the whole second, as the message does: frame 198,450 is 4.5 s in
    // and is told as 4.
    EXPECT_EQ(std::stoul(m[1]), first / 44100);
    // Rounds to the nearest hundredth by adding half a second's frames before dividing. For 8,192
    // silent frames, (819,200 + 22,050) / 44,100 gives 19, told as 0.19 s.
    const std::uint64_t hundredths = (silent * 100 + 22050) / 44100;
    EXPECT_EQ(std::stoul(m[2]) * 100 + std::stoul(m[3]), hundredths);
}

// A reader over a decoder module (here WavPack) counts what it silenced, and
// the one damage line says it, in place of the module's own note.
TEST_F(VelmarPlayDamage, DamageInADecoderModuleIsSaidOnceLikeTheOthers)
{
    const fs::path wav = Wav("module.wav", 10);
    const fs::path wv = dir_ / "module.wv";
    // Blocks of 4,410 frames are a tenth of a second each, so a few damaged bytes cost little
    // sound and the message can be expected to start with "0." seconds.
    Shell("wavpack -q -y --blocksize=4410 " + Q(wav) + " -o " + Q(wv));
    Bytes b = ReadBytes(wv);
    // Half the file is about five seconds in; the pattern below accepts 0:03 to 0:06, since
    // compressed size does not map exactly to time.
    const std::size_t middle = b.size() / 2;
    for (std::size_t i = middle; i < middle + 16; ++i)
        b[i] ^= 0x5A;
    WriteBytes(wv, b);

    const test::PlayerProcessRun run = Play(wv);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::regex line(
        "Audio file is damaged at 0:0[3-6], 0\\.[0-9]{2} s replaced by silence "
        "\\(\"" +
        wv.string() + "\"\\)");
    EXPECT_TRUE(std::regex_search(run.err, line)) << run.err;
    // Counts the bare word rather than the whole phrase, so a second note about the damage in
    // other wording would be caught as well.
    EXPECT_EQ(Count(run.err, "damaged"), 1u) << run.err;
    const auto captured = OnlyCapture();
    ASSERT_TRUE(captured.has_value());
    // Silence takes the place of the lost sound, so the ten seconds must still be there in full.
    EXPECT_GE(captured->Frames(), 441000u);
}

TEST_F(VelmarPlayDamage, FilesCutBeforeTheyOpenSayWhereTheyEnd)
{
    struct Case {
        const char* name;
        fs::path file;
    };
    const fs::path wav = Wav("cut.wav", 10);
    const fs::path flac = Flac("cut.flac", 10);
    const fs::path aiff = dir_ / "cut.aiff";
    Shell("sox " + Q(wav) + " " + Q(aiff));
    const fs::path mp3 = dir_ / "cut.mp3";
    Shell("lame --quiet -b 128 " + Q(wav) + " " + Q(mp3));
    const fs::path wav8 = dir_ / "cut8.wav";
    Shell("sox " + Q(wav) + " -b 8 " + Q(wav8));
    const fs::path wv = dir_ / "cut.wv";
    Shell("wavpack -q -y " + Q(wav) + " -o " + Q(wv));
    const Case cases[] = {{"WAV", wav},   {"8-bit WAV", wav8}, {"FLAC", flac},
                          {"AIFF", aiff}, {"MP3", mp3},        {"WavPack", wv}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder, because OnlyCapture() accepts a single file.
        test::ClearCaptureFolder(test::CaptureFolder());
        Bytes b = ReadBytes(c.file);
        // The header still claims ten seconds while about 3.5 s of data remain. For the 16-bit
        // WAV, 617,415 of 1,764,044 bytes are kept; less the 44-byte header that is 3.4998 s, told
        // as 0:03.
        b.resize(b.size() * 35 / 100);
        WriteBytes(c.file, b);
        const test::PlayerProcessRun run = Play(c.file);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(
            run.err.find("Audio file ends early at 0:03 of 0:10 (\"" + c.file.string() + "\")"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(Count(run.err, "ends early"), 1u) << run.err;
        const auto captured = OnlyCapture();
        ASSERT_TRUE(captured.has_value());
        // More than 132,300 frames shows that the sound up to the cut was played, not just
        // reported.
        EXPECT_GT(captured->Frames(), 3u * 44100u);
    }
}

struct CutCase {
    const char* name;
    bool dsd;
};

// The fixture it builds on is already a test class, so the parameter comes in through the
// interface alone.
class VelmarPlayCutWhilePlaying : public VelmarPlayDamage,
                                  public ::testing::WithParamInterface<CutCase> {};

TEST_P(VelmarPlayCutWhilePlaying, SaysWhereTheFileEnded)
{
    const bool dsd = GetParam().dsd;
    fs::path track;
    std::uint64_t keep = 0;    // bytes left after the cut: the header and about two seconds
    std::uint64_t second = 0;  // capture bytes of a second
    if (dsd) {
        track = dir_ / "long.dsf";
        test::WriteBytes(track, test::BuildDsf(test::MakeStream(2, 2822400 / 8 * 40, 2822400, 9)));
        // A 92-byte header and two seconds of two channels at 352,800 bytes each: 1,411,292 bytes.
        keep = 92 + 2 * 2822400 / 8 * 2;
        second = 2822400 / 8 * 2;
    } else {
        track = Wav("long.wav", 40);
        // A 44-byte header and two seconds at four bytes per frame: 352,844 bytes. The capture
        // holds eight bytes per frame, hence the other factor in the next line.
        keep = 44 + 2 * 44100 * 4;
        second = 44100 * 8;
    }
    const fs::path out = dir_ / "out.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen("/dev/null", "r", stdin);
        // The messages to be checked go to a file of their own; standard output is discarded so
        // that it cannot mix with them.
        std::freopen(out.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        // The paced device: the run is surely still going when the file is cut.
        ::execl(VELMAR_PLAY_BIN, VELMAR_PLAY_BIN, "--device", "File capture", "--dsd", "native",
                track.c_str(), nullptr);
        ::_exit(127);
    }
    // Once a second has been written, the file loses all but its first two seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool going = false;
    // Waits until sound is being written, so the cut surely falls after the file was opened and
    // its length read.
    while (!going && std::chrono::steady_clock::now() < deadline) {
        for (const fs::path& f : test::ListCaptureFiles(test::CaptureFolder())) {
            std::error_code ec;
            going = going || fs::file_size(f, ec) > second + 4096;
        }
        if (!going)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(going);
    // Shortens the same file that the player has open, instead of replacing it, so its reads past
    // the new end find nothing.
    fs::resize_file(track, keep);
    int status = 0;
    // No signal is sent here: the player has to notice the end and finish by itself.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(out);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    // The second is left open from 0:00 to 0:39, as it depends on how far the player had read when
    // the file was cut. The total of 0:40 comes from the header.
    EXPECT_TRUE(std::regex_search(err, std::regex("Audio file ends early at 0:[0-3][0-9] of 0:40")))
        << err;
    EXPECT_EQ(Count(err, "ends early"), 1u) << err;
}

INSTANTIATE_TEST_SUITE_P(Formats, VelmarPlayCutWhilePlaying,
                         ::testing::Values(CutCase{"wav", false}, CutCase{"dsf", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VelmarPlayDamage, AStreamThatChangesItsFormatPlaysUpToTheChange)
{
    struct Case {
        const char* name;
        int rate1, channels1, rate2, channels2;
    };
    const Case cases[] = {
        {"32 kHz, then 48 kHz", 32000, 2, 48000, 2},
        {"mono, then stereo", 44100, 1, 44100, 2},
        {"stereo, then six channels", 44100, 2, 44100, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearCaptureFolder(test::CaptureFolder());
        // Both files are written anew in each case under the same names; their bytes are held in
        // memory, so nothing of the previous case remains.
        const Bytes a = ReadBytes(Flac("a.flac", 1.5, c.rate1, c.channels1));
        const Bytes b = ReadBytes(Flac("b.flac", 1, c.rate2, c.channels2));
        // The first stream's header and frames, then the second one's frames.
        Bytes joined = a;
        joined.insert(joined.end(), b.begin() + static_cast<std::ptrdiff_t>(FlacAudioStart(b)),
                      b.end());
        // The header's total covers both runs.
        const std::uint64_t total = static_cast<std::uint64_t>(1.5 * c.rate1) + c.rate2;
        // The total is a 36-bit number: the low four bits of byte 21 and the four bytes after it.
        // The upper half of byte 21 belongs to the sample size and has to be kept. For 48,000 +
        // 48,000 samples the last four bytes become 00 01 77 00.
        joined[21] = static_cast<std::uint8_t>((joined[21] & 0xF0) | (total >> 32 & 0x0F));
        for (int i = 0; i < 4; ++i)
            joined[22 + i] = static_cast<std::uint8_t>(total >> (24 - 8 * i));
        const fs::path track = dir_ / "joined.flac";
        WriteBytes(track, joined);

        const test::PlayerProcessRun run = Play(track);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(
            run.err.find("Audio file changes its format at 0:01 and was played up to there (\"" +
                         track.string() + "\")"),
            std::string::npos)
            << run.err;
        // The first run played in its own format, nothing of the second folded into it.
        const auto captured = OnlyCapture();
        ASSERT_TRUE(captured.has_value());
        // A capture at the second stream's rate would mean that the device was set up for the
        // wrong run.
        EXPECT_EQ(captured->rate, static_cast<std::uint32_t>(c.rate1));
        // At 32 kHz the capture may hold 48,000 to 54,400 frames. The difference is unsigned, so a
        // capture that is too short wraps to a huge number and fails here as well as below.
        EXPECT_LE(captured->Frames() - static_cast<std::uint64_t>(1.5 * c.rate1),
                  static_cast<std::uint64_t>(c.rate1) / 5)
            << "more than the first run and a lead-in";
        EXPECT_GE(captured->Frames(), static_cast<std::uint64_t>(1.5 * c.rate1));
    }
}

TEST_F(VelmarPlayDamage, AHeaderThatClaimsLessThanTheFramesHoldIsSaid)
{
    const fs::path track = Flac("longer.flac", 3);
    Bytes b = ReadBytes(track);
    // 44,100 samples claimed of 132,300.
    b[21] = static_cast<std::uint8_t>(b[21] & 0xF0);
    // 44,100 is 0xAC44, so bytes 22 to 25 become 00 00 AC 44, with the top four bits of the total
    // cleared above.
    const std::uint64_t claimed = 44100;
    for (int i = 0; i < 4; ++i)
        b[22 + i] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));
    WriteBytes(track, b);
    const test::PlayerProcessRun run = Play(track);
    EXPECT_EQ(run.status, 0) << run.err;
    // Playing stops at the claimed length, 44,100 samples or 0:01, although three seconds of
    // frames are there.
    EXPECT_NE(
        run.err.find("Audio file holds more than its header tells; 0:01 of it was played (\"" +
                     track.string() + "\")"),
        std::string::npos)
        << run.err;

    // A file whose header tells its length exactly says nothing.
    test::ClearCaptureFolder(test::CaptureFolder());
    const test::PlayerProcessRun whole = Play(Flac("whole.flac", 3));
    EXPECT_EQ(whole.status, 0) << whole.err;
    // Searches for the words that open each message checked in these tests, so it fails on any of
    // them, not just the one about the header.
    EXPECT_EQ(whole.err.find("Audio file"), std::string::npos) << whole.err;
}

}  // namespace
}  // namespace velmar

#endif
