// velmar-play on files that hold nothing playable: each is refused at open as
// a broken file (exit status 1), whatever its header claims, and no claim in
// a header makes the player take memory the file's data does not justify.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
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

// Reads the file in binary mode, byte for byte. A file that cannot be opened gives an empty vector
// rather than an error, so a caller that patches fixed offsets relies on the file having been
// written.
Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites bytes in place, lowest first, and does not grow the buffer: at + bytes must lie
// within it. 1,536,001 is 0x177001, so four bytes at 24 become 01 70 17 00.
void PutLe(Bytes& b, std::size_t at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The big-endian twin of PutLe, for the MP4 and DSDIFF fields: the first byte written is the
// highest, so 0x7FFFFFFF becomes 7F FF FF FF. The same bound on at + bytes holds.
void PutBe(Bytes& b, std::size_t at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A failed command marks the test as failed and shows the command line. ASSERT_EQ returns from
// this helper only, so the caller still runs its next statement.
void Shell(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The single quotes keep spaces and special characters in a path away from the shell. The path
// itself must not contain a single quote, which would end the quoting.
std::string Q(const fs::path& p)
{
    return "'" + p.string() + "'";
}

class VelmarPlayBroken : public ::testing::Test {
protected:
    // The tests judge the player by what it leaves in the capture folder, so files of an earlier
    // test must be gone first.
    void SetUp() override { test::ClearCaptureFolder(test::CaptureFolder()); }

    test::PlayerProcessRun Play(const fs::path& track)
    {
        return test::RunPlayerProcess(
            {VELMAR_PLAY_BIN, "--device", "File capture (unpaced)", track.string()}, dir_.path());
    }

    // Two seconds of a 16-bit stereo tone at 44.1 kHz.
    fs::path Wav(const std::string& name, const std::string& sox = "-r 44100 -c 2 -b 16")
    {
        const fs::path wav = dir_ / name;
        Shell("sox -n " + sox + " " + Q(wav) + " synth 2 sine 440 sine 660 vol 0.5");
        return wav;
    }

    // Encodes a WAV made by Wav(), which stays beside the result as name + ".wav". The -f option
    // lets flac overwrite an existing output.
    fs::path Flac(const std::string& name)
    {
        const fs::path wav = Wav(name + ".wav");
        const fs::path flac = dir_ / name;
        Shell("flac -s -f -o " + Q(flac) + " " + Q(wav));
        return flac;
    }

    // The offset of the first audio frame of a FLAC file: past the metadata blocks.
    static std::size_t FlacAudioStart(const Bytes& f)
    {
        // Starts past the four-byte "fLaC" marker. The walk has no bounds check and relies on a
        // well-formed file in which some block carries the last-block flag.
        std::size_t at = 4;
        for (;;) {
            const bool last = (f[at] & 0x80) != 0;
            // A block is a four-byte header, whose last three bytes are a big-endian length, and
            // then its data. A first block of 34 bytes moves the offset from 4 to 4 + 4 + 34 = 42.
            at += 4 + (std::size_t{f[at + 1]} << 16 | std::size_t{f[at + 2]} << 8 | f[at + 3]);
            if (last)
                return at;
        }
    }

    test::TempDir dir_;
};

TEST_F(VelmarPlayBroken, HeadersThatDescribeNothingPlayableAreRefusedAtOpen)
{
    // 2822400 / 8 / 2 is 176,400 bytes per channel, half a second at this bit rate. The DSF and
    // DFF cases below build their files from this one stream.
    const test::DsdStream dsd = test::MakeStream(2, 2822400 / 8 / 2, 2822400, 7);
    struct Case {
        const char* name;
        // The file is made when the loop calls this, not when the table is built, so a failing
        // tool is reported under the name of its case.
        std::function<fs::path()> make;
    };
    const std::vector<Case> cases = {
        {"WAV at 4,294,967,295 Hz",
         [&] {
             const fs::path p = Wav("huge-rate.wav");
             Bytes b = ReadBytes(p);
             // In the plain WAV header that sox writes here, the format tag is at byte 20, the
             // channel count at 22 and the sample rate at 24. Just the claim changes; the audio
             // data stays that of a 44.1 kHz stereo tone.
             PutLe(b, 24, 0xFFFFFFFFu, 4);
             test::WriteBytes(p, b);
             return p;
         }},
        {"WAV at 2^31 - 1 Hz",
         [&] {
             const fs::path p = Wav("big-rate.wav");
             Bytes b = ReadBytes(p);
             PutLe(b, 24, 0x7FFFFFFFu, 4);
             test::WriteBytes(p, b);
             return p;
         }},
        {"WAV at 1,536,001 Hz",
         [&] {
             const fs::path p = Wav("over-rate.wav");
             Bytes b = ReadBytes(p);
             PutLe(b, 24, 1536001u, 4);
             test::WriteBytes(p, b);
             return p;
         }},
        {"WAV at 999 Hz",
         [&] {
             const fs::path p = Wav("low-rate.wav");
             Bytes b = ReadBytes(p);
             PutLe(b, 24, 999u, 4);
             test::WriteBytes(p, b);
             return p;
         }},
        {"WAV with 0 channels",
         [&] {
             const fs::path p = Wav("no-channels.wav");
             Bytes b = ReadBytes(p);
             PutLe(b, 22, 0, 2);
             test::WriteBytes(p, b);
             return p;
         }},
        {"WAV with 65,535 channels",
         [&] {
             const fs::path p = Wav("many-channels.wav");
             Bytes b = ReadBytes(p);
             PutLe(b, 22, 0xFFFF, 2);
             test::WriteBytes(p, b);
             return p;
         }},
        {"WAV with the format tag 0xFFFF",
         [&] {
             const fs::path p = Wav("unknown-tag.wav");
             Bytes b = ReadBytes(p);
             PutLe(b, 20, 0xFFFF, 2);
             test::WriteBytes(p, b);
             return p;
         }},
        {"AIFF at 500 Hz",
         [&] {
             const fs::path wav = Wav("low.wav");
             const fs::path aiff = dir_ / "low.aiff";
             // Nothing is patched here: sox resamples to 500 Hz, so header and audio agree and the
             // rate alone is the reason to refuse.
             Shell("sox " + Q(wav) + " -r 500 " + Q(aiff));
             return aiff;
         }},
        {"FLAC claiming 8 channels over stereo frames",
         [&] {
             const fs::path p = Flac("eight.flac");
             Bytes b = ReadBytes(p);
             // Bits 1 to 3 of byte 20 hold the channel count less one. Stereo stores 1 there;
             // setting all three bits gives 7, which means eight channels.
             b[20] = static_cast<std::uint8_t>(b[20] | 0x0E);
             test::WriteBytes(p, b);
             return p;
         }},
        {"FLAC claiming 32 bits over 16-bit frames",
         [&] {
             const fs::path p = Flac("deep.flac");
             Bytes b = ReadBytes(p);
             // The sample size less one takes five bits: bit 0 of byte 20 and the upper four bits
             // of byte 21. 16 bits are stored as 01111; setting all five gives 31, which means 32
             // bits.
             b[20] = static_cast<std::uint8_t>(b[20] | 0x01);
             b[21] = static_cast<std::uint8_t>(b[21] | 0xF0);
             test::WriteBytes(p, b);
             return p;
         }},
        {"FLAC with every hundredth audio byte flipped",
         [&] {
             const fs::path p = Flac("flipped.flac");
             Bytes b = ReadBytes(p);
             // Starting past the metadata keeps the header intact. With a step of 100, a later
             // frame of 100 bytes or more holds at least one inverted byte, so its checksum cannot
             // match.
             for (std::size_t i = FlacAudioStart(b) + 50; i < b.size(); i += 100)
                 b[i] = static_cast<std::uint8_t>(~b[i]);
             test::WriteBytes(p, b);
             return p;
         }},
        {"AAC whose sample table gives each packet 2^31 - 1 ticks",
         [&] {
             const fs::path p = dir_ / "absurd.m4a";
             Shell(
                 "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 "
                 "-c:a aac " +
                 Q(p));
             Bytes b = ReadBytes(p);
             const std::string stts = "stts";
             // The table is found by its type, since its offset depends on what the encoder wrote
             // before it.
             const auto at = std::search(b.begin(), b.end(), stts.begin(), stts.end());
             EXPECT_NE(at, b.end());
             // Type, version and flags, entry count, the first entry's count: then its delta.
             PutBe(b, static_cast<std::size_t>(at - b.begin()) + 16, 0x7FFFFFFFu, 4);
             test::WriteBytes(p, b);
             return p;
         }},
        {"DSF at 2^31 Hz",
         [&] {
             Bytes b = test::BuildDsf(dsd);
             // The rate field of a DSF file: 28 bytes of the first chunk, then 28 bytes into the
             // format chunk, make 56.
             PutLe(b, 56, 0x80000000u, 4);
             const fs::path p = dir_ / "fast.dsf";
             test::WriteBytes(p, b);
             return p;
         }},
        {"DFF at the largest rate its field holds",
         [&] {
             Bytes b = test::BuildDff(dsd);
             const std::size_t fs = test::FindChunk(b, "FS  ", 4);
             EXPECT_NE(fs, 0u);
             // The rate follows the chunk's four-byte name and eight-byte size, hence 12 bytes
             // past the position found.
             PutBe(b, fs + 12, 0xFFFFFFFFu, 4);
             // The local variable fs does not hide the namespace here: a name before :: is looked
             // up among namespaces and types only.
             const fs::path p = dir_ / "fast.dff";
             test::WriteBytes(p, b);
             return p;
         }},
        {"DSF cut to 100 bytes",
         [&] {
             Bytes b = test::BuildDsf(dsd);
             // A DSF header takes 28 + 52 + 12 = 92 bytes, so the header survives whole and eight
             // bytes of audio are left.
             b.resize(100);
             const fs::path p = dir_ / "cut.dsf";
             test::WriteBytes(p, b);
             return p;
         }},
        {"DFF cut to 100 bytes",
         [&] {
             Bytes b = test::BuildDff(dsd);
             b.resize(100);
             const fs::path p = dir_ / "cut.dff";
             test::WriteBytes(p, b);
             return p;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path track = c.make();
        const test::PlayerProcessRun run = Play(track);
        // The checks in this loop are EXPECTs, so one case that fails does not keep the later ones
        // from running.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("Audio file is broken (\"" + track.string() + "\")"),
                  std::string::npos)
            << run.err;
        // Refused at open: no device run was started for it.
        EXPECT_TRUE(test::ListCaptureFiles(test::CaptureFolder()).empty());
        // Without this, a capture left by one case would also fail the check of the cases after
        // it.
        test::ClearCaptureFolder(test::CaptureFolder());
        // The player itself takes about 10 MiB; a second of any refused rate
        // would take from 100 MiB to gigabytes.
        EXPECT_LT(run.peakKib, 64u * 1024u);
    }
}

TEST_F(VelmarPlayBroken, MessagesNameTheFileThatFailedInOneWording)
{
    const fs::path good = Wav("good.wav");
    // Neither file can be taken for audio: the first lacks the RIFF marker, and zero bytes hold no
    // MPEG sync pattern, which needs a run of set bits.
    test::WriteBytes(dir_ / "garbage.wav", Bytes(5000, 0x5A));
    test::WriteBytes(dir_ / "garbage.mp3", Bytes(100000, 0));
    // The sheet names its audio file without a folder, while the expected messages hold the full
    // path, so the name has to be resolved against the sheet's own folder. The temporary stream
    // closes at the end of its statement, before the player reads the sheet.
    const auto sheet = [&](const std::string& name, const std::string& file) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << "FILE \"" << file << "\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
        return p;
    };
    struct Case {
        const char* name;
        fs::path track;
        std::string said;
    };
    const Case cases[] = {
        {"a cue sheet whose audio file is missing", sheet("missing.cue", "gone.wav"),
         "Can't open file (\"" + (dir_ / "gone.wav").string() + "\")"},
        {"a cue sheet whose audio file is broken", sheet("broken.cue", "garbage.wav"),
         "Audio file is broken (\"" + (dir_ / "garbage.wav").string() + "\")"},
        {"an MP3 without a frame", dir_ / "garbage.mp3",
         "Audio file is broken (\"" + (dir_ / "garbage.mp3").string() + "\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::PlayerProcessRun run = Play(c.track);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // The closing quote and bracket make this match a message that ends in the sheet's path,
        // not a mere mention of a sheet.
        EXPECT_EQ(run.err.find(".cue\")"), std::string::npos) << "the sheet named instead";
    }
    // A sheet over a good file still plays.
    const test::PlayerProcessRun run = Play(sheet("good.cue", "good.wav"));
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace velmar

#endif
