/*
 * Runs the velmar-play binary as a child process and judges it by its exit status, its two output
 * streams and the files that the capture device writes. Tests build their tracks and playlists in
 * a temporary folder, start the program through the fixture, then read the captures back and
 * compare them with the source samples or with another decoder's output. The capture folder is
 * shared state: it is emptied before each test, and a test that counts captures over several runs
 * has to clear it before each of them. Status 2 is expected for a bad command line, 1 for files
 * that could not be used and 0 for success.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/TextConvert.h"
#include "plugins/DsdFixtures.h"
#include "plugins/PcmFixtures.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"
#include "toolkit/PlaylistFile.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file, so a check for
// empty text does not prove that the file exists.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Appends the low bytes of v, lowest first, as RIFF fields need them: Le(out, 44100, 4) adds 44 AC
// 00 00 in hex. Bits above the given width are dropped.
void Le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 16-bit stereo WAV of the given frames, never silent.
void WriteWav(const fs::path& path, std::uint32_t frames, std::uint32_t rate = 44100)
{
    std::vector<std::uint8_t> f;
    // Two channels of two bytes make 4 bytes a frame, so 100 frames give 400 bytes of data.
    const std::uint32_t data = frames * 4;
    f.insert(f.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte head: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's head make 36. With 400 bytes of data the field holds 436 and the file
    // has 444 bytes.
    Le(f, 36 + data, 4);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Le(f, 16, 4);
    Le(f, 1, 2);
    Le(f, 2, 2);
    Le(f, rate, 4);
    Le(f, rate * 4, 4);
    Le(f, 4, 2);
    Le(f, 16, 2);
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    Le(f, data, 4);
    // The values run from 1 to 30000, so none is zero and each fits a signed 16-bit sample: i = 0
    // gives 1, i = 1 gives 38, and i = 811 wraps round to 8. A zero in a capture therefore cannot
    // come from this track.
    for (std::uint32_t i = 0; i < frames * 2; ++i)
        Le(f, (i * 37 % 30000) + 1, 2);
    test::WriteBytes(path, f);
}

// One finished run. The texts are copies, so a result stays valid when the next run overwrites the
// output files.
struct PlayRun {
    // Stays -1 for a command that did not exit normally, which matches none of the statuses 0, 1
    // and 2.
    int status = -1;
    std::string out;
    std::string err;
};

class VelmarPlay : public ::testing::Test {
protected:
    // The error_code overload keeps a failed removal from throwing out of the set-up.
    void SetUp() override { fs::remove_all(test::CaptureFolder(), ec_); }

    PlayRun Play(const std::string& args, const fs::path& cwd = {})
    {
        return RunProgram(VELMAR_PLAY_BIN, args, cwd);
    }
    // Builds one shell line that changes folder if asked, runs the program with no input and sends
    // each stream to its own file. The args go in as they are, so callers must quote paths
    // themselves. The two output files are opened after the cd, so dir_ must be an absolute path
    // for them to land where they are read.
    PlayRun RunProgram(const std::string& program, const std::string& args,
                       const fs::path& cwd = {})
    {
        const fs::path out = dir_ / "out.txt";
        const fs::path err = dir_ / "err.txt";
        const std::string command = (cwd.empty() ? "" : "cd " + Quoted(cwd) + " && ") + "'" +
                                    program + "' " + args + " </dev/null >'" + out.string() +
                                    "' 2>'" + err.string() + "'";
        PlayRun run;
        // std::system returns a wait status, not an exit code: exit code 2 arrives as 512 on
        // Linux, so it has to be unpacked before it is compared.
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadAll(out);
        run.err = ReadAll(err);
        return run;
    }
    // Single quotes keep spaces, dollar signs and parentheses from the shell. The path itself must
    // hold no single quote.
    std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    // A WAV, a DSF and a DFF, and a playlist of them (kinds 2, 4, 4).
    fs::path MixedPlaylist()
    {
        // 22050 frames are half a second at 44100 Hz.
        WriteWav(dir_ / "one.wav", 22050);
        // 2822400 / 8 / 4 is 88200 bytes, a quarter of a second of one-bit samples. Both DSD files
        // are built from this one stream.
        const test::DsdStream dsd = test::MakeStream(2, 2822400 / 8 / 4, 2822400, 7);
        test::WriteBytes(dir_ / "two.dsf", test::BuildDsf(dsd));
        test::WriteBytes(dir_ / "three.dff", test::BuildDff(dsd));
        std::vector<TrackInfo> tracks;
        for (const auto& [name, kind] :
             {std::pair{"one.wav", 2}, std::pair{"two.dsf", 4}, std::pair{"three.dff", 4}}) {
            TrackInfo t;
            t.path = Utf8ToUtf16((dir_ / name).string());
            t.sourceKind = kind;
            t.title = Utf8ToUtf16(name);
            tracks.push_back(t);
        }
        const fs::path list = dir_ / "mixed.ppl";
        // EXPECT is needed here, because the ASSERT macros return without a value and so do not
        // compile in a function that returns a path.
        EXPECT_TRUE(WritePlaylistFile(Utf8ToUtf16(list.string()), tracks));
        return list;
    }

    test::TempDir dir_;
    // Takes the errors of folder calls that must not throw. It is not checked afterwards.
    std::error_code ec_;
};

TEST_F(VelmarPlay, MixedPlaylistPlaysCompletelyOnTheCaptureDevice)
{
    // The list is first only shown, which checks that each entry is recognised, and then played,
    // so a failure tells whether reading or playing went wrong.
    const fs::path list = MixedPlaylist();
    const PlayRun listed = Play("--list " + Quoted(list));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("one.wav"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("DSF\t2822400"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("DFF\t2822400"), std::string::npos) << listed.out;

    // At the device's pace: the status line names the track playing when the
    // command-line loop looks, so every track must outlast one look.
    const PlayRun run = Play("--device 'File capture' --dsd native " + Quoted(list));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Nothing on standard error but where the sound goes.
    EXPECT_EQ(run.err, "velmar-play: playing on 'File capture'\n");
    // The status line names every track with its form of transport.
    EXPECT_NE(run.out.find("[3/3]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DSD Native"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("PCM"), std::string::npos) << run.out;
    // PCM went out at 44100, the DSD tracks natively.
    bool pcm = false;
    // The names of the capture files carry the transport and the rate. If the folder is missing,
    // the loop has nothing to walk, both flags stay false and the check after it fails.
    bool dsd = false;
    for (const auto& entry : fs::directory_iterator(test::CaptureFolder(), ec_)) {
        const std::string name = entry.path().filename().string();
        pcm = pcm || name.find("pcm-44100") != std::string::npos;
        dsd = dsd || name.find("dsd-2822400") != std::string::npos;
    }
    EXPECT_TRUE(pcm && dsd);
}

TEST_F(VelmarPlay, DsdToPcmConvertsTheDsdTracks)
{
    const fs::path list = MixedPlaylist();
    // Here the unpaced device will do, though the paced one is used for the native run: the status
    // line is asked only for the last track and for the conversion text.
    const PlayRun run = Play("--device 'File capture (unpaced)' --dsd pcm " + Quoted(list));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "velmar-play: playing on 'File capture (unpaced)'\n");
    EXPECT_NE(run.out.find("[3/3]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DSD to PCM"), std::string::npos) << run.out;
    // The DSD tracks went out as PCM at 176400 Hz; nothing as DSD.
    bool converted = false;
    // 176400 is 2822400 / 16. Both flags are needed: without converted, an empty capture folder
    // would pass as a run without DSD.
    bool dsd = false;
    for (const auto& entry : fs::directory_iterator(test::CaptureFolder(), ec_)) {
        const std::string name = entry.path().filename().string();
        converted = converted || name.find("pcm-176400") != std::string::npos;
        dsd = dsd || name.find("dsd-") != std::string::npos;
    }
    EXPECT_TRUE(converted);
    EXPECT_FALSE(dsd);
}

TEST_F(VelmarPlay, MissingFileIsReportedAndFails)
{
    WriteWav(dir_ / "ok.wav", 4410);
    const fs::path missing = dir_ / "missing.wav";
    // The good file comes first, so the failure of the second must still show in the exit status
    // after the first has been dealt with.
    const PlayRun run = Play("--device 'File capture (unpaced)' --quiet " +
                             Quoted(dir_ / "ok.wav") + " " + Quoted(missing));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Can't open file (\"" + missing.string() + "\")"), std::string::npos)
        << run.err;
}

TEST_F(VelmarPlay, SavedPlaylistLoadsBack)
{
    const fs::path list = MixedPlaylist();
    const fs::path saved = dir_ / "saved.ppl";
    ASSERT_EQ(Play("--list --save " + Quoted(saved) + " " + Quoted(list)).status, 0);
    const PlayRun again = Play("--list " + Quoted(saved));
    EXPECT_EQ(again.status, 0) << again.err;
    // again keeps its own copy of the text, so this second listing may overwrite out.txt.
    EXPECT_EQ(again.out, Play("--list " + Quoted(list)).out);
    // Three rows for three tracks; without this, two empty listings would also be equal.
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 3);
}

TEST_F(VelmarPlay, FolderAddsItsFilesInNaturalOrderAndBadOptionsFail)
{
    // Names are chosen so that plain byte order would fail: it puts "Track 10" before "track 9",
    // since a capital T sorts before a small one and 1 before 9. The expected order also has the
    // subfolder's file ahead of the files beside it.
    fs::create_directories(dir_ / "album" / "cd 2");
    WriteWav(dir_ / "album" / "Track 10.wav", 100);
    WriteWav(dir_ / "album" / "track 9.wav", 100);
    WriteWav(dir_ / "album" / "cd 2" / "a.wav", 100);
    std::ofstream(dir_ / "album" / "notes.txt") << "x";
    const PlayRun run = Play("--list " + Quoted(dir_ / "album"));
    EXPECT_EQ(run.status, 0) << run.err;
    const auto first = run.out.find("a.wav");
    const auto nine = run.out.find("track 9.wav");
    const auto ten = run.out.find("Track 10.wav");
    EXPECT_LT(first, nine);
    EXPECT_LT(nine, ten);
    EXPECT_EQ(run.out.find("notes"), std::string::npos);

    // x.wav does not exist, yet the status must be 2 and not 1: the bad option value decides, not
    // the missing file.
    EXPECT_EQ(Play("--repeat sometimes x.wav").status, 2);
    EXPECT_EQ(Play("--bogus").status, 2);
    EXPECT_EQ(Play("--help").status, 0);
}

// The capture words of the device's two channels from `from` on, against
// PCM samples in their container (a mono source is heard on both channels).
std::string CompareCapture(const test::CaptureFile& capture, std::uint64_t from,
                           const test::PcmSpec& spec, const std::vector<std::uint8_t>& pcm)
{
    // One-byte samples are compared in 16-bit words, so pcm must already hold two bytes a sample
    // in that case.
    const unsigned bytes = spec.ContainerBytes() == 1 ? 2 : spec.ContainerBytes();
    // The length comes from the bytes given, not from spec.frames: 24-bit stereo has 6 bytes a
    // frame, so 600 bytes are 100 frames.
    const std::uint64_t frames = pcm.size() / (bytes * spec.channels);
    if (capture.Frames() < from + frames)
        return "capture too short: " + std::to_string(capture.Frames());
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            const unsigned source = spec.channels == 1 ? 0 : c;
            std::uint32_t v = 0;
            // Puts the little-endian bytes together and moves them to the top of a 32-bit word,
            // the form in which the capture holds them. The 24-bit bytes 01 02 03 become 0x030201
            // and, shifted by 8, 0x03020100; 16-bit samples move by 16 and 32-bit ones not at all.
            for (unsigned b = 0; b < bytes; ++b)
                v |= std::uint32_t{pcm[(f * spec.channels + source) * bytes + b]} << (8 * b);
            v <<= 32 - 8 * bytes;
            if (static_cast<std::uint32_t>(capture.Sample(from + f, c)) != v)
                return "frame " + std::to_string(f) + " channel " + std::to_string(c) + " differs";
        }
    }
    // Silence after the music is accepted here, which a paced device may add. A test that allows
    // no padding has to compare Frames() as well.
    for (std::uint64_t f = from + frames; f < capture.Frames(); ++f) {
        if (capture.Sample(f, 0) != 0)
            return "sound after the end at frame " + std::to_string(f);
    }
    return {};
}

// Loads the captures that the last run left. An unreadable file fails the test and is left out of
// the result, so callers check the size before they take the first element.
std::vector<test::CaptureFile> Captures()
{
    std::vector<test::CaptureFile> files;
    for (const fs::path& path : test::ListCaptureFiles(test::CaptureFolder())) {
        std::string why;
        auto file = test::ReadCaptureFile(path, &why);
        EXPECT_TRUE(file.has_value()) << why;
        if (file)
            files.push_back(std::move(*file));
    }
    return files;
}

TEST_F(VelmarPlay, FlacAndAiffFilesPlayBitExactIntoTheCapture)
{
    struct PlayCase {
        const char* name;
        test::PcmSpec spec;
        bool aiff;
    };
    // The numbers of a spec are bits, channels, rate, frames and seed. The frame counts are odd,
    // so none is a multiple of 4096 and the last FLAC block of a track is a short one.
    const PlayCase cases[] = {
        {"16-44100.flac", {16, 2, 44100, 30011, 1}, false},
        {"24-96000.flac", {24, 2, 96000, 50003, 2}, false},
        {"24-192000.flac", {24, 2, 192000, 70001, 3}, false},
        {"32-48000.flac", {32, 2, 48000, 20001, 4}, false},
        {"mono-16-44100.flac", {16, 1, 44100, 20001, 5}, false},
        {"24-48000.aiff", {24, 2, 48000, 30001, 6}, true},
        {"16-44100.aif", {16, 2, 44100, 30001, 7}, true},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the captures of the earlier cases would still be there, and the check for
        // exactly one file would fail from the second case on.
        test::ClearCaptureFolder(test::CaptureFolder());
        const std::vector<std::uint8_t> pcm = test::MakePcm(c.spec);
        fs::path file = dir_ / c.name;
        if (c.aiff) {
            // sox chooses the AIFF form by the ending of the output name. in.wav is written anew
            // for each case.
            test::WriteWav(dir_ / "in.wav", c.spec, pcm);
            ASSERT_TRUE(test::RunTool("sox " + Quoted(dir_ / "in.wav") + " " + Quoted(file)));
        } else {
            file = test::EncodeFlac(dir_.path(), fs::path(c.name).stem().string(), c.spec, pcm);
        }
        const PlayRun run = Play("--device 'File capture (unpaced)' --quiet " + Quoted(file));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<test::CaptureFile> files = Captures();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rate, c.spec.rate);
        // A render holds the track and nothing else: no lead-in, no padding.
        EXPECT_EQ(files[0].Frames(), c.spec.frames);
        EXPECT_EQ(CompareCapture(files[0], 0, c.spec, pcm), "");
    }
}

// A render equals the decoder's own output: an album's tracks through
// `flac -d`, back to back, sample for sample, in one run of the device,
// streaming and expanded to RAM alike.
TEST_F(VelmarPlay, AlbumRenderEqualsTheFlacDecodeStreamingAndInRam)
{
    // 4097 frames are one more than a 4096-sample block, and 4800 are just a tenth of a second, so
    // short tracks and nearly empty last blocks are joined too. The sum is 118139 frames, which
    // whole.frames reaches by the end of the loop.
    const std::uint64_t lengths[] = {48000 + 1234, 24000 + 7, 4097, 36001, 4800};
    test::PcmSpec whole{24, 2, 48000, 0, 31};
    std::vector<std::uint8_t> decoded;
    std::string args;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        test::PcmSpec part = whole;
        part.frames = lengths[i];
        // Each track gets its own seed, so a track played twice or in the wrong place does not
        // match.
        part.seed = 31 + static_cast<unsigned>(i);
        const std::string name = "track" + std::to_string(i + 1);
        const fs::path flac = test::EncodeFlac(dir_.path(), name, part, test::MakePcm(part));
        const fs::path wav = dir_ / (name + "-decoded.wav");
        ASSERT_TRUE(test::RunTool("flac -d -s -f -o " + Quoted(wav) + " " + Quoted(flac)));
        const std::vector<std::uint8_t> d = test::WavData(wav);
        // A 24-bit stereo frame takes 6 bytes, so the track of 4097 frames must decode to 24582.
        // This checks the reference before it is used to judge the player.
        ASSERT_EQ(d.size(), lengths[i] * part.BlockAlign());
        decoded.insert(decoded.end(), d.begin(), d.end());
        whole.frames += lengths[i];
        args += " " + Quoted(flac);
    }
    for (const char* mode : {"", "--ram "}) {
        SCOPED_TRACE(mode);
        test::ClearCaptureFolder(test::CaptureFolder());
        const PlayRun run =
            Play("--device 'File capture (unpaced)' --quiet " + std::string(mode) + args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<test::CaptureFile> files = Captures();
        ASSERT_EQ(files.size(), 1u) << "one run of the device";
        // Counts the log lines that begin with "start". One file alone would not prove that the
        // device ran through; a second start between two tracks would show here.
        std::size_t starts = 0;
        for (const std::string& line : test::ReadCaptureLog(test::CaptureFolder()))
            starts += line.rfind("start", 0) == 0;
        EXPECT_EQ(starts, 1u);
        EXPECT_EQ(files[0].Frames(), whole.frames);
        EXPECT_EQ(CompareCapture(files[0], 0, whole, decoded), "");
    }
}

// A DSF and a DSDIFF of one rate and transport join whatever their container:
// one run of the device holding both streams and nothing else.
// Every channel of a multichannel track, exactly as `flac -d` decodes it, and
// no frame more: the capture is opened with the track's channels.
TEST_F(VelmarPlay, MultichannelRenderEqualsTheFlacDecodeInEveryChannel)
{
    for (const unsigned channels : {3u, 6u}) {
        SCOPED_TRACE(channels);
        test::ClearCaptureFolder(test::CaptureFolder());
        // The seed differs with the channel count, so the two cases do not share their samples.
        const test::PcmSpec spec{24, channels, 48000, 30011, 40 + channels};
        const std::string name = "ch" + std::to_string(channels);
        const fs::path flac = test::EncodeFlac(dir_.path(), name, spec, test::MakePcm(spec));
        const fs::path wav = dir_ / (name + "-decoded.wav");
        ASSERT_TRUE(test::RunTool("flac -d -s -f -o " + Quoted(wav) + " " + Quoted(flac)));
        const std::vector<std::uint8_t> decoded = test::WavData(wav);
        ASSERT_EQ(decoded.size(), spec.frames * spec.BlockAlign());
        const PlayRun run = Play("--device 'File capture (unpaced)' --quiet " + Quoted(flac));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<test::CaptureFile> files = Captures();
        ASSERT_EQ(files.size(), 1u);
        ASSERT_EQ(files[0].channels, channels);
        ASSERT_EQ(files[0].Frames(), spec.frames);
        // CompareCapture looks at two channels only, so all of them are compared here. Differences
        // are counted and checked once, which keeps a bad render from printing a message for each
        // sample.
        std::uint64_t wrong = 0;
        for (std::uint64_t f = 0; f < spec.frames; ++f) {
            for (unsigned c = 0; c < channels; ++c) {
                // Samples are interleaved in 3 bytes each: frame 1, channel 2 of six channels
                // starts at (1 * 6 + 2) * 3 = 24. The shifts by 8, 16 and 24 put them straight
                // into the top of the word.
                const std::size_t at = (f * channels + c) * 3;
                const std::uint32_t want = (std::uint32_t{decoded[at]} << 8) |
                                           (std::uint32_t{decoded[at + 1]} << 16) |
                                           (std::uint32_t{decoded[at + 2]} << 24);
                wrong += static_cast<std::uint32_t>(files[0].Sample(f, c)) != want;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(VelmarPlay, DsfThenDsdiffOfOneRateRenderAsOneStream)
{
    // 88200 bytes a channel are 21 DSF blocks of 4096 and 2184 bytes more. The rest of that last
    // block is padding, which must not get between the two streams.
    const test::DsdStream a = test::MakeStream(2, 2822400 / 8 / 4, 2822400, 11);
    const test::DsdStream b = test::MakeStream(2, 2822400 / 8 / 5, 2822400, 12);
    test::WriteBytes(dir_ / "a.dsf", test::BuildDsf(a));
    test::WriteBytes(dir_ / "b.dff", test::BuildDff(b));
    const PlayRun run = Play("--device 'File capture (unpaced)' --dsd native --quiet " +
                             Quoted(dir_ / "a.dsf") + " " + Quoted(dir_ / "b.dff"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<test::CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the DSDIFF joins the DSF";
    const test::CaptureFile& file = files[0];
    ASSERT_TRUE(file.dsd);
    // A DSD frame is one bit a channel, so 8 frames make a byte. The two streams give 88200 +
    // 70560 = 158760 bytes.
    ASSERT_EQ(file.Frames() / 8, a.Bytes() + b.Bytes());
    // ASSERT stops at the first wrong byte, whose number tells where the join went wrong. The
    // second stream must begin right at a.Bytes().
    for (unsigned c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < a.Bytes(); ++i)
            ASSERT_EQ(file.DsdByte(i, c), a.channels[c][i]) << "first, byte " << i;
        for (std::size_t i = 0; i < b.Bytes(); ++i)
            ASSERT_EQ(file.DsdByte(a.Bytes() + i, c), b.channels[c][i]) << "second, byte " << i;
    }
}

TEST_F(VelmarPlay, Rf64WavesPlayBitExactLikeTheirRiffSources)
{
    // ffmpeg writes the 64-bit form (RF64 with ds64) on request.
    const test::PcmSpec spec{24, 2, 96000, 40009, 8};
    const std::vector<std::uint8_t> pcm = test::MakePcm(spec);
    test::WriteWav(dir_ / "in.wav", spec, pcm);
    const fs::path file = dir_ / "rf64.wav";
    // A file this small fits plain RIFF, so the 64-bit form has to be forced; -nostdin keeps
    // ffmpeg from reading the terminal.
    ASSERT_TRUE(test::RunTool("ffmpeg -nostdin -y -i " + Quoted(dir_ / "in.wav") +
                              " -c:a pcm_s24le -rf64 always " + Quoted(file)));
    // Proves that the input really is RF64; with a plain RIFF file the rest would pass without
    // testing anything new.
    ASSERT_EQ(ReadAll(file).substr(0, 4), "RF64");
    const PlayRun run = Play("--device 'File capture (unpaced)' --quiet " + Quoted(file));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<test::CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rate, spec.rate);
    EXPECT_EQ(files[0].Frames(), spec.frames);
    EXPECT_EQ(CompareCapture(files[0], 0, spec, pcm), "");
}

TEST_F(VelmarPlay, AlbumOfThreeFlacTracksJoinsWithoutASampleLostOrAdded)
{
    // Cut at frames that are no multiple of the encoder's 4096-sample blocks.
    const test::PcmSpec spec{16, 2, 44100, 44100 * 5 + 777, 9};
    const std::vector<std::uint8_t> pcm = test::MakePcm(spec);
    // The cuts fall at 0, 67151, 134535 and 221277, which makes tracks of 67151, 67384 and 86742
    // frames. They add up to the whole, so the uncut samples can serve as the reference.
    const std::uint64_t cuts[] = {0, 66150 + 1001, 2 * 66150 + 1001 + 1234, spec.frames};
    std::string args;
    for (int t = 0; t < 3; ++t) {
        test::PcmSpec part = spec;
        part.frames = cuts[t + 1] - cuts[t];
        // 16-bit stereo has 4 bytes a frame, so frame numbers become byte offsets by a factor of 4
        // and no frame is split.
        const std::vector<std::uint8_t> piece(
            pcm.begin() + static_cast<std::ptrdiff_t>(cuts[t] * 4),
            pcm.begin() + static_cast<std::ptrdiff_t>(cuts[t + 1] * 4));
        args += " " +
                Quoted(test::EncodeFlac(dir_.path(), "track" + std::to_string(t + 1), part, piece));
    }
    // The paced device: each track outlasts the player's preparation of the next.
    const PlayRun run = Play("--device 'File capture'" + args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[3/3]"), std::string::npos) << run.out;
    const std::vector<test::CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "one device run";
    // The music is expected 4410 frames in, a tenth of a second at 44100 Hz, while the unpaced
    // renders are compared from 0. A sample lost or added at a join would shift all that follows
    // and show as a difference.
    EXPECT_EQ(CompareCapture(files[0], 4410, spec, pcm), "");
}

TEST_F(VelmarPlay, FloatAiffSoundsLikeTheSameFloatsInAWav)
{
    const test::PcmSpec spec{24, 2, 48000, 24001, 12};
    test::WriteWav(dir_ / "in.wav", spec, test::MakePcm(spec));
    const std::string floats = " -e floating-point -b 32 ";
    // -D turns off dither, which would put random noise into the samples and make the two files
    // differ.
    ASSERT_TRUE(test::RunTool("sox -D " + Quoted(dir_ / "in.wav") + floats +
                              Quoted(dir_ / "f.aifc") + " && sox -D " + Quoted(dir_ / "in.wav") +
                              floats + Quoted(dir_ / "f.wav")));
    // sox needs the ending .aifc to write floats, as plain AIFF holds integers only. The new name
    // then gives the player an AIFF-C file that is called .aiff.
    std::filesystem::rename(dir_ / "f.aifc", dir_ / "f.aiff");
    std::vector<std::vector<std::uint8_t>> heard;
    for (const char* name : {"f.aiff", "f.wav"}) {
        test::ClearCaptureFolder(test::CaptureFolder());
        const PlayRun run =
            Play("--device 'File capture (unpaced)' --quiet " + Quoted(dir_ / name));
        ASSERT_EQ(run.status, 0) << name << run.out << run.err;
        const std::vector<test::CaptureFile> files = Captures();
        ASSERT_EQ(files.size(), 1u) << name;
        // The raw bytes are kept, so the comparison needs no view of how floats are turned into
        // integers: both containers just have to give the same result. 24001 frames of two 4-byte
        // words make 192008 bytes.
        heard.push_back(files[0].data);
    }
    // A render holds just the music: two channels of 32-bit words.
    EXPECT_EQ(heard[0].size(), 24001u * 8);
    EXPECT_TRUE(heard[0] == heard[1])
        << "the float AIFF is converted as the float WAV is: " << heard[0].size() << " and "
        << heard[1].size() << " bytes";
}

TEST_F(VelmarPlay, ListShowsFlacAndAiffWithTheirTags)
{
    const test::PcmSpec spec{16, 2, 44100, 4410, 3};
    // The tags go in through the encoder's -T options, so the title and artist in the listing can
    // only have been read from the file.
    const fs::path flac = test::EncodeFlac(dir_.path(), "tagged", spec, test::MakePcm(spec),
                                           "-T 'TITLE=Night Walk' -T 'ARTIST=Quartet'");
    test::WriteWav(dir_ / "in.wav", spec, test::MakePcm(spec));
    ASSERT_TRUE(test::RunTool("sox " + Quoted(dir_ / "in.wav") + " " + Quoted(dir_ / "x.aiff")));
    const PlayRun run = Play("--list " + Quoted(flac) + " " + Quoted(dir_ / "x.aiff"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Night Walk"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Quartet"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FLAC\t44100"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("AIFF\t44100"), std::string::npos) << run.out;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count as well: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Counts line ends, so a last line without one is not counted.
std::size_t Lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(VelmarPlay, BadCommandLinesAreUsageErrorsThatNameTheOptionAndTouchNothing)
{
    WriteWav(dir_ / "ok.wav", 4410);
    std::ofstream(dir_ / "notes.txt") << "my notes\n";
    const std::string ok = Quoted(dir_ / "ok.wav");
    const std::string wavBefore = ReadAll(dir_ / "ok.wav");
    struct Case {
        std::string args;
        std::vector<std::string> said;  // all in the message
    };
    // Covers values that are wrong, missing or empty, a value given to an option that takes none,
    // and --save targets that are no playlists. With --save, the first path is its value, so the
    // case with ok twice would overwrite a track if the ending were not checked. A file named just
    // ".m3u8" has no ending by the rules of std::filesystem, so it must be refused too.
    const Case cases[] = {
        {"--dsd bogus " + ok, {"'--dsd'", "native|dop"}},
        {ok + " --repeat forever", {"'--repeat'", "off|title|playlist"}},
        {"--repeat", {"'--repeat'", "off|title|playlist"}},
        {"--mp3-gapless=loud " + ok, {"'--mp3-gapless'", "dB"}},
        {ok + " --device", {"'--device'", "--device help"}},
        {"--device '' " + ok, {"'--device'"}},
        {"--device 'No Such Device' " + ok, {"--device", "No Such Device", "--device help"}},
        {"--bogus " + ok, {"'--bogus'"}},
        {"-x " + ok, {"'-x'"}},
        {"--list=yes " + ok, {"'--list'"}},
        {"", {"no FILE"}},
        {"--list --save " + ok + " " + ok, {"--save", ".ppl"}},
        {"--list --save " + Quoted(dir_ / "notes.txt") + " " + ok, {"--save", ".ppl"}},
        {"--list --save " + Quoted(dir_ / "plain") + " " + ok, {"--save", ".ppl"}},
        {"--list --save " + Quoted(dir_ / "list.m3u") + " " + ok, {"--save", ".m3u8"}},
        {"--list --save " + Quoted(dir_ / ".m3u8") + " " + ok, {"--save", ".m3u8"}},
    };
    for (const Case& c : cases) {
        // Even with --quiet the message must appear on standard error, starting with the program's
        // name.
        const PlayRun run = Play("--quiet " + c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("velmar-play: ", 0), 0u) << run.err;
        for (const std::string& part : c.said)
            EXPECT_NE(run.err.find(part), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Nothing was played, written or overwritten.
    EXPECT_EQ(ReadAll(dir_ / "ok.wav"), wavBefore);
    EXPECT_EQ(ReadAll(dir_ / "notes.txt"), "my notes\n");
    EXPECT_FALSE(fs::exists(dir_ / "plain"));
    EXPECT_TRUE(test::ListCaptureFiles(test::CaptureFolder()).empty());
}

TEST_F(VelmarPlay, SaveWritesOnlyPlaylistsAndReplacesAnOldOne)
{
    WriteWav(dir_ / "a.wav", 100);
    WriteWav(dir_ / "b.wav", 100);
    // The ending is right but the target is a folder, so a look at the name is not enough to
    // accept it.
    fs::create_directories(dir_ / "folder.ppl");
    const PlayRun folder =
        Play("--list --save " + Quoted(dir_ / "folder.ppl") + " " + Quoted(dir_ / "a.wav"));
    EXPECT_EQ(folder.status, 2) << folder.err;
    EXPECT_NE(folder.err.find("--save"), std::string::npos) << folder.err;

    // The capitals check that the ending is accepted in either case. The old text must be gone
    // afterwards, so the new list may not be appended to it.
    const fs::path list = dir_ / "Old.PPL";
    std::ofstream(list) << "old text\n";
    const PlayRun saved = Play("--list --save " + Quoted(list) + " " + Quoted(dir_ / "a.wav") +
                               " " + Quoted(dir_ / "b.wav"));
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(ReadAll(list).find("old text"), std::string::npos);
    EXPECT_EQ(Lines(Play("--list " + Quoted(list)).out), 2u);
}

TEST_F(VelmarPlay, OptionsStandAnywhereAndDoubleDashEndsThem)
{
    WriteWav(dir_ / "ok.wav", 100);
    WriteWav(dir_ / "--quiet.wav", 100);
    // The run starts in the folder of the files because the second name must begin with dashes. As
    // an absolute path it would begin with a slash and never look like an option. If -- were
    // ignored, one row would be missing.
    const PlayRun run = Play(Quoted(dir_ / "ok.wav") + " --list -- --quiet.wav", dir_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 2u) << run.out;
    EXPECT_NE(run.out.find("--quiet.wav"), std::string::npos) << run.out;
}

TEST_F(VelmarPlay, HelpVersionAndDeviceHelpAnswerAndTheReadmeListsEveryOption)
{
    // The test environment must set XDG_CONFIG_HOME before this runs, since a null from getenv
    // cannot be made into a std::string.
    const PlayRun help = Play("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"-V, --version", "-h, --help", "WAV", "MP3", "DSF", "DSDIFF",
                             "config.ini", "Exit status", "native|dop"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    // The configuration named is the one this run reads.
    EXPECT_NE(help.out.find(std::string(std::getenv("XDG_CONFIG_HOME"))), std::string::npos);

    for (const char* version : {"-V", "--version"}) {
        const PlayRun run = Play(version);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("VELMAR-AudioPlayer ", 0), 0u) << run.out;
    }
    const PlayRun devices = Play("--device help");
    EXPECT_EQ(devices.status, 0) << devices.err;
    EXPECT_NE(devices.out.find("File capture\n"), std::string::npos) << devices.out;
    EXPECT_EQ(devices.out, Play("--list-devices").out);

#ifdef VELMAR_SOURCE_DIR
    // Every option that --help names is in the README's command list.
    const std::string readme = ReadAll(fs::path(VELMAR_SOURCE_DIR) / "README.md");
    // An option counts only at the start or after a space or comma, so the hyphen inside a word is
    // not taken for one. From "-V, --version" it takes both names, and the second group holds the
    // name without the character before it.
    const std::regex option("(^|[ ,])(--?[a-zA-Z][a-z0-9-]*)");
    std::size_t options = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it) {
        ++options;
        const std::string name = (*it)[2];
        // The opening backtick is part of the search, so a name that stands in the README's
        // running text without one is not enough.
        EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " not in README.md";
    }
    // Guards the loop above: if the pattern matched nothing, no name would be looked up and the
    // test would pass empty. Repeated names are counted each time.
    EXPECT_GE(options, 14u);
#endif
}

TEST_F(VelmarPlay, ExitStatusTellsWhetherEverythingPlayed)
{
    WriteWav(dir_ / "ok.wav", 4410);
    // Forty zero bytes hold no DSF header, and the two files after it hold a format's first four
    // bytes and nothing more. They have a known ending and must fail on their content or on their
    // format.
    test::WriteBytes(dir_ / "broken.dsf", std::vector<std::uint8_t>(40, 0));
    std::ofstream(dir_ / "song.flac") << "fLaC";
    std::ofstream(dir_ / "song.mpc") << "MPCK";
    fs::create_directories(dir_ / "empty");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.wav").c_str(), 0600), 0);  // must not hang the open
    struct Case {
        std::string args;
        int status;
        std::string said;
    };
    // Every case holds ok.wav once, before or after the bad entry, so exactly one capture is
    // expected whatever the status. That shows that a bad entry does not stop the rest of the
    // list.
    const Case cases[] = {
        {Quoted(dir_ / "ok.wav"), 0, ""},
        {Quoted(dir_ / "ok.wav") + " " + Quoted(dir_ / "gone.wav"), 1,
         "Can't open file (\"" + (dir_ / "gone.wav").string() + "\"): No such file or directory"},
        {Quoted(dir_ / "ok.wav") + " " + Quoted(dir_ / "broken.dsf"), 1,
         "Audio file is broken (\"" + (dir_ / "broken.dsf").string() + "\")"},
        {Quoted(dir_ / "song.mpc") + " " + Quoted(dir_ / "ok.wav"), 1,
         "MPC is not a supported format"},
        {Quoted(dir_ / "song.flac") + " " + Quoted(dir_ / "ok.wav"), 1,
         "Audio file is broken (\"" + (dir_ / "song.flac").string() + "\")"},
        {Quoted(dir_ / "empty") + " " + Quoted(dir_ / "ok.wav"), 1, "a folder without playable"},
        {Quoted(dir_ / "pipe.wav") + " " + Quoted(dir_ / "ok.wav"), 1, "not a regular file"},
    };
    for (const Case& c : cases) {
        test::ClearCaptureFolder(test::CaptureFolder());
        // The device is named in small letters on purpose: the name must be found whatever its
        // case.
        const PlayRun run = Play("--quiet --device 'file capture' " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        if (!c.said.empty()) {
            // Exactly one message: the same fault must not be told once when the file is added and
            // again when it is played.
            EXPECT_EQ(Count(run.err, c.said), 1u) << run.err;
            EXPECT_EQ(run.err.rfind("velmar-play: ", 0), 0u) << run.err;
        } else {
            EXPECT_TRUE(run.err.empty()) << run.err;
        }
        // What can be played is played all the same.
        EXPECT_EQ(test::ListCaptureFiles(test::CaptureFolder()).size(), 1u) << c.args;
    }
}

TEST_F(VelmarPlay, DeviceLineNamesTheOutputAndQuietDropsIt)
{
    WriteWav(dir_ / "ok.wav", 441);
    // The message must show the device's own spelling, not the one typed.
    const PlayRun run = Play("--device 'FILE CAPTURE' " + Quoted(dir_ / "ok.wav"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.err, "velmar-play: playing on 'File capture'\n"), 1u) << run.err;
    EXPECT_TRUE(Play("--quiet --device 'File capture' " + Quoted(dir_ / "ok.wav")).err.empty());

    // A configured device that is gone: a warning, and the default plays.
    const fs::path config =
        fs::path(std::getenv("XDG_CONFIG_HOME")) / "VELMAR" / "VELMAR Audio Player";
    fs::create_directories(config);
    std::ofstream(config / "config.ini") << "[Config]\nDevice=Unplugged DAC\n";
    // No --device is given here, so the configured name is used and the fallback can be seen.
    const PlayRun fallback = Play(Quoted(dir_ / "ok.wav"));
    // Removed before the checks, so that later runs, which read the same configuration folder, do
    // not meet the missing device.
    fs::remove(config / "config.ini");
    EXPECT_EQ(fallback.status, 0) << fallback.err;
    EXPECT_NE(fallback.err.find("velmar-play: warning: the configured device 'Unplugged DAC'"),
              std::string::npos)
        << fallback.err;
    EXPECT_NE(fallback.err.find("playing on '"), std::string::npos) << fallback.err;
}

TEST_F(VelmarPlay, EmptyStubAndTextDsdFilesAreRefusedAsBroken)
{
    const std::string text = "this is not DSD at all\n";
    const std::vector<std::uint8_t> stub(40, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Each kind of bad content is tried under both endings, since the ending leads to a DSF or a
    // DSDIFF file. The empty file is the edge case where not even the first bytes can be read.
    const Case cases[] = {
        {"zero.dsf", {}},
        {"zero.dff", {}},
        {"stub.dsf", stub},
        {"stub.dff", stub},
        {"text.dsf", {text.begin(), text.end()}},
        {"text.dff", {text.begin(), text.end()}},
    };
    for (const Case& c : cases) {
        const fs::path path = dir_ / c.name;
        test::WriteBytes(path, c.bytes);
        // --list is enough: the files must be refused as they are added, with no row printed and
        // no device needed.
        const PlayRun run = Play("--list " + Quoted(path));
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name << ": " << run.out;
        EXPECT_EQ(Count(run.err, "Audio file is broken (\"" + path.string() + "\")"), 1u)
            << c.name << ": " << run.err;
    }
}

TEST_F(VelmarPlay, PlaylistWithRelativePathsLoadsFromAnywhereAndIsSavedAbsolute)
{
    fs::create_directories(dir_ / "music" / "sub");
    fs::create_directories(dir_ / "lists");
    WriteWav(dir_ / "music" / "a.wav", 100);
    WriteWav(dir_ / "music" / "sub" / "b.wav", 100);

    // Saved with relative arguments, then loaded from another folder.
    const PlayRun saved = Play("--list --save ../lists/rel.ppl a.wav sub/b.wav", dir_ / "music");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string text = ReadAll(dir_ / "lists" / "rel.ppl");
    // The opening quote and the full folder stand before both names, although the arguments were
    // relative. The load from "/" that follows would fail if relative paths had been saved.
    EXPECT_EQ(Count(text, "\"" + (dir_ / "music").string() + "/"), 2u) << text;
    const PlayRun loaded = Play("--list " + Quoted(dir_ / "lists" / "rel.ppl"), "/");
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(Lines(loaded.out), 2u) << loaded.out;

    // Written by hand with paths relative to the playlist's own folder.
    std::ofstream(dir_ / "music" / "hand.ppl")
        << "\"a.wav\",2,\"A\",\"\",10,0,9\r\n\"./sub/../sub/b.wav\",2,\"B\",\"\",10,0,9\r\n";
    // The first run starts in the playlist's folder and the second in lists, where there is no
    // a.wav. Only paths taken from the playlist's own place make both work.
    const PlayRun hand = Play("--list hand.ppl", dir_ / "music");
    const PlayRun elsewhere = Play("--list " + Quoted(dir_ / "music" / "hand.ppl"), dir_ / "lists");
    for (const PlayRun& run : {hand, elsewhere}) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Lines(run.out), 2u) << run.out;
        // The WAV has no tags, so the title B can come only from the playlist row, which must
        // survive the detour in its path.
        EXPECT_NE(run.out.find("\tB\t"), std::string::npos) << run.out;
    }
}

TEST_F(VelmarPlay, MissingPlaylistEntriesAreReportedOnceEach)
{
    WriteWav(dir_ / "here.wav", 100);
    const std::string gone1 = (dir_ / "gone one.wav").string();
    const std::string gone2 = (dir_ / "gone two.wav").string();
    // Four rows with one good track: the first missing file is listed twice and must be reported
    // once, while the second is given by a relative path and must be reported by its full one.
    std::ofstream(dir_ / "list.ppl") << "\"here.wav\",2,\"Here\",\"\",10,0,9\r\n"
                                     << "\"" << gone1 << "\",2,\"G1\",\"\",10,0,9\r\n"
                                     << "\"gone two.wav\",2,\"G2\",\"\",10,0,9\r\n"
                                     << "\"" << gone1 << "\",2,\"G1\",\"\",10,0,9\r\n";
    const PlayRun run = Play("--list " + Quoted(dir_ / "list.ppl"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.out), 1u) << run.out;
    EXPECT_EQ(Count(run.err, "velmar-play: Can't open file (\"" + gone1 + "\")"), 1u) << run.err;
    EXPECT_EQ(Count(run.err, "velmar-play: Can't open file (\"" + gone2 + "\")"), 1u) << run.err;
    // Two lines in all, so no summary or repeated message may be added.
    EXPECT_EQ(Lines(run.err), 2u) << run.err;
}

TEST_F(VelmarPlay, FolderWithItsOwnPlaylistAddsEveryTrackOnce)
{
    fs::create_directories(dir_ / "album");
    WriteWav(dir_ / "album" / "1.wav", 100);
    WriteWav(dir_ / "album" / "2.wav", 100);
    ASSERT_EQ(Play("--list --save " + Quoted(dir_ / "album" / "album.ppl") + " " +
                   Quoted(dir_ / "album" / "1.wav") + " " + Quoted(dir_ / "album" / "2.wav"))
                  .status,
              0);
    // The folder now holds two tracks and a playlist that names the same two. Adding both would
    // give four rows.
    const PlayRun run = Play("--list " + Quoted(dir_ / "album"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 2u) << run.out;

    // A folder of playlists only plays what they list.
    fs::create_directories(dir_ / "lists");
    // The playlist still works after the move because it was saved with absolute paths; relative
    // ones would now point into lists.
    fs::rename(dir_ / "album" / "album.ppl", dir_ / "lists" / "album.ppl");
    const PlayRun lists = Play("--list " + Quoted(dir_ / "lists"));
    EXPECT_EQ(lists.status, 0) << lists.err;
    EXPECT_EQ(Lines(lists.out), 2u) << lists.out;
}

TEST_F(VelmarPlay, ClosedOutputPipeEndsTheRunQuietly)
{
    // More rows than a pipe holds, so the writer meets the closed end.
    WriteWav(dir_ / "a.wav", 100);
    std::ofstream list(dir_ / "many.ppl");
    // The titles alone have 43 characters before the number, so 3000 rows give more than 129000
    // bytes, about twice the 65536 that a Linux pipe holds by default.
    for (int i = 0; i < 3000; ++i)
        list << "\"a.wav\",2,\"A row long enough to fill the pipe quickly " << i
             << "\",\"\",10,0,9\r\n";
    // Closing writes out what is still buffered; without it the child could read a playlist that
    // is cut short.
    list.close();
    const fs::path err = dir_ / "pipe-err.txt";
    // bash is called by name because PIPESTATUS is not in plain sh. The backslash keeps the outer
    // shell from expanding it, so the inner one gives the status of velmar-play and not that of
    // head, which leaves after one line.
    const std::string command = "bash -c \"'" + std::string(VELMAR_PLAY_BIN) + "' --list '" +
                                (dir_ / "many.ppl").string() + "' 2>'" + err.string() +
                                "' | head -n 1 >/dev/null; exit \\${PIPESTATUS[0]}\"";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    // A shell reports death by a signal as 128 plus its number, here 128 + 13 = 141. The empty
    // error file shows that no complaint was printed on the way.
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGPIPE);
    EXPECT_EQ(ReadAll(err), "");
}

#ifdef VELMAR_MAKE_DEMO_BIN
// The runs start in dir_, so a file written to the working directory by mistake would be found
// there. The only names allowed after the first cases are the two output files that RunProgram
// makes itself.
TEST_F(VelmarPlay, DemoMakerAnswersHelpAndWritesOnlyIntoTheFolderNamed)
{
    struct Case {
        const char* args;
        int status;
        const char* said;  // on standard output for 0, on standard error otherwise
    };
    for (const Case& c :
         {Case{"--help", 0, "usage: velmar-make-demo"}, Case{"-h", 0, "usage: velmar-make-demo"},
          Case{"--version", 0, "VELMAR-AudioPlayer"},
          Case{"--bogus", 2, "unknown option '--bogus'"}, Case{"", 2, "usage"},
          Case{"a b", 2, "one FOLDER"}}) {
        const PlayRun run = RunProgram(VELMAR_MAKE_DEMO_BIN, c.args, dir_.path());
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos)
            << c.args << "\n"
            << run.out << run.err;
    }
    // Nothing was written by any of them.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_TRUE(entry.path().filename() == "out.txt" || entry.path().filename() == "err.txt")
            << entry.path();
    // The double dash lets a folder name begin with dashes. The five rows counted afterwards show
    // that the demo went into that folder and can be read by the player.
    const PlayRun made = RunProgram(VELMAR_MAKE_DEMO_BIN, "-- --demo", dir_.path());
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(Lines(Play("--list " + Quoted(dir_ / "--demo")).out), 5u);
}
#endif

}  // namespace
}  // namespace velmar

#endif
