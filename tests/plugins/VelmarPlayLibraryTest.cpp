// velmar-play on a library made the way people's libraries are: image rips
// with cue sheets in several code pages, lists of other players, names that
// are not UTF-8, linked and locked folders. Fixtures come from the reference
// tools (flac, sox, ffmpeg, iconv); playback goes to the unpaced capture
// device and is compared sample for sample.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/DsdFixtures.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kCdFrame = kRate / 75;  // samples of one CD frame

std::int16_t Sample(std::uint64_t frame, unsigned channel)
{
    const auto v = static_cast<int>((frame * 37 + channel * 5003) % 28000) + 3;
    return static_cast<std::int16_t>(((frame + channel) & 1) ? -v : v);
}

void WriteWav(const fs::path& path, std::uint64_t frames)
{
    test::Bytes data;
    data.reserve(frames * 4);
    for (std::uint64_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < 2; ++c) {
            const auto s = static_cast<std::uint16_t>(Sample(i, c));
            data.push_back(static_cast<std::uint8_t>(s & 0xFF));
            data.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    test::WriteBytes(path,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, kRate, 16)),
                                            test::Chunk("data", data)})));
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A reference tool run through the shell; every argument quoted.
void Tool(const std::vector<std::string>& args)
{
    std::string command;
    for (const std::string& a : args)
        command += Quote(a) + " ";
    command += ">/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct PlayRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t end = out.find('\n', at);
            rows.push_back(out.substr(at, end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return rows;
    }
};

// velmar-play with the arguments as given (any bytes), standard input empty;
// prefix runs it through another program (setpriv) first.
PlayRun Play(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {})
{
    test::TempDir io;
    const fs::path out = io / "out";
    const fs::path err = io / "err";
    std::vector<std::string> all = prefix;
    all.push_back(VELMAR_PLAY_BIN);
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    PlayRun run;
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

// The one capture file of a run, its samples from the first one that is not
// silence.
std::vector<std::int32_t> Captured(std::uint64_t* lead = nullptr)
{
    const auto files = test::ListCaptureFiles(test::CaptureFolder());
    EXPECT_EQ(files.size(), 1u) << "one run of the device";
    if (files.size() != 1)
        return {};
    std::string error;
    const auto capture = test::ReadCaptureFile(files[0], &error);
    EXPECT_TRUE(capture) << error;
    if (!capture)
        return {};
    std::uint64_t first = 0;
    while (first < capture->Frames() && capture->Sample(first, 0) == 0 &&
           capture->Sample(first, 1) == 0)
        ++first;
    if (lead != nullptr)
        *lead = first;
    std::uint64_t end = capture->Frames();
    while (end > first && capture->Sample(end - 1, 0) == 0 && capture->Sample(end - 1, 1) == 0)
        --end;
    std::vector<std::int32_t> samples;
    for (std::uint64_t f = first; f < end; ++f)
        for (unsigned c = 0; c < 2; ++c)
            samples.push_back(capture->Sample(f, c));
    return samples;
}

// Mismatches of the capture (silence at both ends left out) against the
// image from frame first on, nothing missing and nothing more.
std::uint64_t CompareWithImage(const std::vector<std::int32_t>& samples, std::uint64_t first,
                               std::uint64_t frames)
{
    std::uint64_t bad = 0;
    for (std::uint64_t f = 0; f < frames - first; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            const std::size_t at = static_cast<std::size_t>(f * 2 + c);
            const std::int32_t want = Sample(first + f, c) * 65536;
            bad += at >= samples.size() || samples[at] != want;
        }
    }
    for (std::size_t at = static_cast<std::size_t>((frames - first) * 2); at < samples.size(); ++at)
        bad += samples[at] != 0;
    return bad;
}

// A --list row up to its length: number, artist and title.
std::string Head(const std::string& row)
{
    return row.substr(0, row.find("\t0:"));
}

class VelmarPlayLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(test::CaptureFolder());
        test::ClearCaptureFolder(test::CaptureFolder());
    }
    test::TempDir dir_;
};

// A cp1252 sheet with a pre-gap on a FLAC image: the folder lists the sheet's
// tracks only, the Western titles read right, and the render holds every
// sample from track 1's INDEX 01 to the end once.
TEST_F(VelmarPlayLibrary, ImageRipWithPreGapPlaysEverySampleOnce)
{
    const fs::path album = dir_ / "album";
    fs::create_directories(album);
    constexpr std::uint64_t kFrames = kCdFrame * 75 * 4 + 1234;
    WriteWav(dir_ / "image.wav", kFrames);
    Tool(
        {"flac", "-s", "-f", (dir_ / "image.wav").string(), "-o", (album / "Album.flac").string()});
    const std::string sheet =
        "PERFORMER \"Bj\xC3\xB6rk Gu\xC3\xB0mundsd\xC3\xB3ttir\"\r\n"
        "FILE \"Album.flac\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"Premi\xC3\xA8re \xC3\xA9toile\"\r\n"
        "    INDEX 00 00:00:00\r\n    INDEX 01 00:00:30\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"Deux\"\r\n"
        "    INDEX 00 00:01:00\r\n    INDEX 01 00:02:00\r\n"
        "  TRACK 03 AUDIO\r\n    TITLE \"Trois\"\r\n"
        "    INDEX 00 00:02:70\r\n    INDEX 01 00:03:10\r\n";
    WriteText(dir_ / "utf8.cue", sheet);
    Tool({"sh", "-c",
          "iconv -f UTF-8 -t CP1252 " + Quote((dir_ / "utf8.cue").string()) + " > " +
              Quote((album / "Album.cue").string())});
    ASSERT_NE(ReadText(album / "Album.cue"), sheet) << "the sheet is not UTF-8";

    const PlayRun list = Play({"--list", album.string()});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> rows = list.Rows();
    ASSERT_EQ(rows.size(), 3u) << list.out;
    EXPECT_EQ(Head(rows[0]),
              "1\tBj\xC3\xB6rk Gu\xC3\xB0mundsd\xC3\xB3ttir\tPremi\xC3\xA8re \xC3\xA9toile");
    // Track 1 runs from 0.4 s to track 2's INDEX 01 at 2 s, its pre-gap heard at its end.
    EXPECT_NE(rows[0].find("\t0:01\t"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("\tDeux\t0:01\t"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("\tTrois\t0:00\t"), std::string::npos) << rows[2];

    const PlayRun play = Play({"--device", "File capture (unpaced)", "--quiet", album.string()});
    ASSERT_EQ(play.status, 0) << play.err;
    std::uint64_t lead = 0;
    const std::vector<std::int32_t> samples = Captured(&lead);
    EXPECT_EQ(lead, 0u) << "a render starts with the first sample";
    EXPECT_EQ(CompareWithImage(samples, 30 * kCdFrame, kFrames), 0u);
}

// A FLAC image carrying its sheet (the CUESHEET block, or a CUESHEET
// comment with the titles), and a WavPack image with its sheet in the APEv2
// tag, list the sheet's tracks and play the image once.
TEST_F(VelmarPlayLibrary, ImageWithItsSheetInsideListsItsTracks)
{
    constexpr std::uint64_t kFrames = kCdFrame * 75 * 3;
    WriteWav(dir_ / "disc.wav", kFrames);
    WriteText(dir_ / "disc.cue",
              "PERFORMER \"Ana\"\nFILE \"disc.wav\" WAVE\n"
              "TRACK 01 AUDIO\nTITLE \"Un\"\nINDEX 01 00:00:00\n"
              "TRACK 02 AUDIO\nTITLE \"Deux\"\nINDEX 00 00:01:00\nINDEX 01 00:01:40\n");
    const fs::path block = dir_ / "block" / "disc.flac";
    const fs::path comment = dir_ / "comment" / "disc.flac";
    const fs::path wavpack = dir_ / "wavpack" / "disc.wv";
    fs::create_directories(wavpack.parent_path());
    Tool({"wavpack", "-q", "-y", (dir_ / "disc.wav").string(), "-o", wavpack.string(), "-w",
          "Cuesheet=@" + (dir_ / "disc.cue").string()});
    for (const fs::path& p : {block, comment}) {
        fs::create_directories(p.parent_path());
        Tool({"flac", "-s", "-f", (dir_ / "disc.wav").string(), "-o", p.string()});
    }
    Tool({"metaflac", "--import-cuesheet-from=" + (dir_ / "disc.cue").string(), block.string()});
    Tool({"metaflac", "--set-tag-from-file=CUESHEET=" + (dir_ / "disc.cue").string(),
          comment.string()});

    const PlayRun fromBlock = Play({"--list", block.string()});
    EXPECT_EQ(fromBlock.status, 0) << fromBlock.err;
    ASSERT_EQ(fromBlock.Rows().size(), 2u) << fromBlock.out;
    EXPECT_EQ(fromBlock.Rows()[0].substr(0, 17), "1\t\tTrack 01\t0:01\t");
    EXPECT_EQ(fromBlock.Rows()[1].substr(0, 17), "2\t\tTrack 02\t0:01\t");
    for (const fs::path& p : {comment, wavpack}) {
        SCOPED_TRACE(p.string());
        const PlayRun fromTag = Play({"--list", p.parent_path().string()});
        EXPECT_EQ(fromTag.status, 0) << fromTag.err;
        ASSERT_EQ(fromTag.Rows().size(), 2u) << fromTag.out;
        EXPECT_EQ(Head(fromTag.Rows()[0]), "1\tAna\tUn");
        EXPECT_EQ(Head(fromTag.Rows()[1]), "2\tAna\tDeux");
    }

    for (const fs::path& p : {block, comment, wavpack}) {
        SCOPED_TRACE(p.string());
        test::ClearCaptureFolder(test::CaptureFolder());
        const PlayRun play = Play({"--device", "File capture (unpaced)", "--quiet", p.string()});
        ASSERT_EQ(play.status, 0) << play.err;
        EXPECT_EQ(CompareWithImage(Captured(), 0, kFrames), 0u);
    }
}

// An image with its sheet adds the sheet's tracks only, for every image type
// and however the two come in: a folder, or both named.
TEST_F(VelmarPlayLibrary, ImageOfASheetIsNotAddedOnItsOwn)
{
    struct Case {
        const char* extension;
        std::vector<std::string> tool;  // {in} and {out} replaced; none: written here
        const char* format;             // type, rate and depth as listed
    };
    const std::vector<Case> cases = {
        {"wav", {"cp", "{in}", "{out}"}, "WAVE\t44100\t16-bit"},
        {"flac", {"flac", "-s", "-f", "{in}", "-o", "{out}"}, "FLAC\t44100\t16-bit"},
        {"aiff", {"sox", "{in}", "{out}"}, "AIFF\t44100\t16-bit"},
        {"aifc", {"sox", "{in}", "-t", "aifc", "{out}"}, "AIFF\t44100\t16-bit"},
        {"m4a",
         {"ffmpeg", "-v", "error", "-y", "-i", "{in}", "-c:a", "alac", "{out}"},
         "M4A\t44100\t16-bit"},
        {"wv", {"wavpack", "-q", "-y", "{in}", "-o", "{out}"}, "WV\t44100\t16-bit"},
        {"dsf", {}, "DSF\t2822400\t"},
        {"dff", {}, "DFF\t2822400\t"},
    };
    // Two seconds of DSD64 stereo.
    const test::DsdStream dsd = test::MakeStream(2, 2822400 / 8 * 2, 2822400);
    WriteWav(dir_ / "image.wav", kCdFrame * 75 * 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const fs::path album = dir_ / c.extension;
        fs::create_directories(album);
        const fs::path image = album / (std::string("Disc.") + c.extension);
        std::vector<std::string> tool = c.tool;
        for (std::string& a : tool)
            a = a == "{in}" ? (dir_ / "image.wav").string() : a == "{out}" ? image.string() : a;
        if (!tool.empty())
            Tool(tool);
        else
            test::WriteBytes(image, c.extension == std::string("dsf") ? test::BuildDsf(dsd)
                                                                      : test::BuildDff(dsd));
        WriteText(album / "Disc.cue",
                  std::string("FILE \"Disc.") + c.extension +
                      "\" WAVE\nTRACK 01 AUDIO\nTITLE \"A\"\nINDEX 01 00:00:00\n"
                      "TRACK 02 AUDIO\nTITLE \"B\"\nINDEX 01 00:01:00\n");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--list", album.string()},
              {"--list", image.string(), (album / "Disc.cue").string()},
              {"--list", (album / "Disc.cue").string(), image.string()}}) {
            const PlayRun run = Play(args);
            EXPECT_EQ(run.status, 0) << run.err;
            const std::vector<std::string> rows = run.Rows();
            ASSERT_EQ(rows.size(), 2u) << run.out;
            EXPECT_EQ(Head(rows[0]), "1\t\tA");
            EXPECT_EQ(Head(rows[1]), "2\t\tB");
            EXPECT_NE(rows[1].find(std::string("\t") + c.format), std::string::npos) << rows[1];
        }
        // Alone the image is its one track.
        const PlayRun alone = Play({"--list", image.string()});
        EXPECT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(alone.Rows().size(), 1u) << alone.out;
    }
}

// m3u, m3u8 and pls lists with relative, absolute and file:// entries read
// where a .ppl is; a URL is reported once; --save NAME.m3u8 writes a list
// that reads back to the same rows.
TEST_F(VelmarPlayLibrary, ListsOfOtherPlayers)
{
    const fs::path music = dir_ / "my music";
    fs::create_directories(music / "sub");
    WriteWav(music / "one.wav", kCdFrame * 75);
    WriteWav(music / "sub" / "two 50%.wav", kCdFrame * 150);
    WriteWav(dir_ / "three.wav", kCdFrame * 75);
    const std::string absolute = (dir_ / "three.wav").string();
    const std::string url = "file://" + music.string() + "/sub/two%2050%25.wav";
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"list.m3u", "#EXTM3U\r\n#EXTINF:1,x - y\r\none.wav\r\n# note\r\n" + url +
                         "\r\nhttp://radio.example/a\r\n" + absolute +
                         "\r\nhttp://radio.example/a\r\n"},
        {"list.m3u8", "\xEF\xBB\xBF#EXTM3U\none.wav\nsub/two 50%.wav\n" + absolute +
                          "\nhttp://radio.example/a\n"},
        {"list.pls", "[playlist]\r\nFile3=" + absolute + "\r\nFile1=one.wav\r\nFile2=" + url +
                         "\r\nFile4=http://radio.example/a\r\nNumberOfEntries=4\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(music / c.name, c.text);
        const PlayRun run = Play({"--list", (music / c.name).string()});
        EXPECT_EQ(run.status, 1) << "a URL is an error";
        const std::vector<std::string> rows = run.Rows();
        ASSERT_EQ(rows.size(), 3u) << run.out << run.err;
        EXPECT_EQ(Head(rows[0]), "1\t\tone.wav");
        EXPECT_EQ(Head(rows[1]), "2\t\ttwo 50%.wav");
        EXPECT_EQ(Head(rows[2]), "3\t\tthree.wav");
        std::size_t urls = 0;
        for (std::size_t at = run.err.find("http://radio.example/a"); at != std::string::npos;
             at = run.err.find("http://radio.example/a", at + 1))
            ++urls;
        EXPECT_EQ(urls, 1u) << run.err;
    }

    const fs::path saved = dir_ / "saved.m3u8";
    const PlayRun save = Play({"--list", "--save", saved.string(), (music / "list.m3u8").string()});
    EXPECT_EQ(save.status, 1) << save.err;
    EXPECT_EQ(ReadText(saved), "#EXTM3U\n#EXTINF:1,one.wav\n" + (music / "one.wav").string() +
                                   "\n#EXTINF:2,two 50%.wav\n" +
                                   (music / "sub" / "two 50%.wav").string() +
                                   "\n#EXTINF:1,three.wav\n" + absolute + "\n");
    const PlayRun again = Play({"--list", saved.string()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.Rows(), save.Rows());
}

// Names that are not UTF-8 and names holding a line end: found in a folder,
// named directly, kept byte for byte by a saved .ppl and played; an m3u8,
// which cannot hold them, leaves them out and says so.
TEST_F(VelmarPlayLibrary, AnyFileNameRoundTrips)
{
    const fs::path folder = dir_ / "odd";
    fs::create_directories(folder);
    const std::vector<std::string> names = {"caf\xE9.wav", "two\nlines.wav", "back\\slash.wav"};
    for (const std::string& name : names)
        WriteWav(folder / name, kCdFrame * 75);

    const PlayRun direct = Play({"--list", (folder / names[0]).string()});
    EXPECT_EQ(direct.status, 0) << direct.err;
    ASSERT_EQ(direct.Rows().size(), 1u);
    EXPECT_EQ(direct.Rows()[0].substr(0, 13), "1\t\tcaf\xEF\xBF\xBD.wav") << "U+FFFD shown";

    const fs::path ppl = dir_ / "odd.ppl";
    const PlayRun save = Play({"--list", "--save", ppl.string(), folder.string()});
    EXPECT_EQ(save.status, 0) << save.err;
    ASSERT_EQ(save.Rows().size(), 3u) << save.out;
    const PlayRun back = Play({"--list", ppl.string()});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.Rows(), save.Rows());

    const PlayRun play = Play({"--device", "File capture (unpaced)", "--quiet", ppl.string()});
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(Captured().size(), std::size_t{3} * kCdFrame * 75 * 2) << "all three played";

    const fs::path m3u8 = dir_ / "odd.m3u8";
    const PlayRun partial = Play({"--list", "--save", m3u8.string(), ppl.string()});
    EXPECT_EQ(partial.status, 0) << partial.err;
    EXPECT_NE(partial.err.find("Left out of the saved playlist"), std::string::npos) << partial.err;
    const PlayRun m3u8Back = Play({"--list", m3u8.string()});
    ASSERT_EQ(m3u8Back.Rows().size(), 1u) << m3u8Back.out;
    EXPECT_NE(m3u8Back.out.find("back\\slash.wav"), std::string::npos) << m3u8Back.out;
}

// A sheet and its image made on an older system: the sheet in cp1252 names
// the image by the same bytes its name has on the disk, which are not UTF-8.
TEST_F(VelmarPlayLibrary, Cp1252SheetFindsItsImageByTheSameBytes)
{
    const fs::path folder = dir_ / "old";
    fs::create_directories(folder);
    WriteWav(folder / "Caf\xE9 cr\xE8me.wav", kCdFrame * 150);
    WriteText(folder / "Caf\xE9.cue",
              "PERFORMER \"Beyonc\xE9\"\nFILE \"Caf\xE9 cr\xE8me.wav\" WAVE\n"
              "TRACK 01 AUDIO\nTITLE \"Premi\xE8re\"\nINDEX 01 00:00:00\n"
              "TRACK 02 AUDIO\nTITLE \"D\xE9j\xE0 vu\"\nINDEX 01 00:01:00\n");
    const PlayRun run = Play({"--list", folder.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = run.Rows();
    ASSERT_EQ(rows.size(), 2u) << run.out;
    EXPECT_EQ(Head(rows[0]), "1\tBeyonc\xC3\xA9\tPremi\xC3\xA8re");
    EXPECT_EQ(Head(rows[1]), "2\tBeyonc\xC3\xA9\tD\xC3\xA9j\xC3\xA0 vu");
}

// Linked folders are followed, each real folder once (links back up and two
// links to one folder included); a folder that cannot be read is named with
// the reason, and the rest plays.
TEST_F(VelmarPlayLibrary, LinkedAndLockedFolders)
{
    // Under /tmp, where the user the locked cases run as can reach it.
    std::string pattern = (fs::temp_directory_path() / "velmar-lib-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path top = pattern;
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ec;
            for (const fs::path& p : {path / "lib" / "locked", path / "lib"})
                fs::permissions(p, fs::perms::owner_all, ec);
            fs::remove_all(path, ec);
        }
    } cleanup{top};
    fs::permissions(top, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path root = top / "lib";
    fs::create_directories(root / "real");
    fs::create_directories(top / "elsewhere");
    fs::create_directories(root / "locked");
    WriteWav(root / "real" / "a.wav", kCdFrame * 75);
    WriteWav(top / "elsewhere" / "b.wav", kCdFrame * 75);
    WriteWav(root / "locked" / "c.wav", kCdFrame * 75);
    fs::create_directory_symlink("real", root / "link one");
    fs::create_directory_symlink(root / "real", root / "link two");
    fs::create_directory_symlink("..", root / "real" / "up");
    fs::create_directory_symlink(top / "elsewhere", root / "far");

    const PlayRun run = Play({"--list", root.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files;
    for (const std::string& row : run.Rows())
        files.push_back(row.substr(row.find("\t\t") + 2, 5));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"})) << run.out;

    // Permission is checked for others than root only: the scan runs as nobody.
    std::vector<std::string> asOther;
    if (::geteuid() == 0)
        asOther = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    const fs::perms walk = fs::perms::others_read | fs::perms::others_exec;
    for (const fs::path& p : {root, root / "real", top / "elsewhere"})
        fs::permissions(p, walk, fs::perm_options::add);
    for (const fs::path& p : {root / "real" / "a.wav", top / "elsewhere" / "b.wav"})
        fs::permissions(p, fs::perms::others_read, fs::perm_options::add);
    fs::permissions(root / "locked", fs::perms::none);
    WriteWav(root / "real" / "secret.wav", kCdFrame * 75);
    fs::permissions(root / "real" / "secret.wav", fs::perms::owner_read | fs::perms::owner_write);
    const PlayRun locked = Play({"--list", root.string()}, asOther);
    fs::permissions(root / "locked", fs::perms::owner_all);
    EXPECT_EQ(locked.status, 1) << locked.err;
    EXPECT_NE(locked.err.find("Can't read folder (\"" + (root / "locked").string() +
                              "\"): Permission denied"),
              std::string::npos)
        << locked.err;
    EXPECT_NE(locked.err.find("secret.wav\"): Permission denied"), std::string::npos) << locked.err;
    EXPECT_EQ(locked.Rows().size(), 2u) << locked.out;

    fs::permissions(root, fs::perms::owner_all);
    const PlayRun whole = Play({"--list", root.string()}, asOther);
    EXPECT_EQ(whole.status, 1);
    EXPECT_NE(whole.err.find("the folder cannot be read (Permission denied)"), std::string::npos)
        << whole.err;
}

// A playlist of many missing files is read in one pass and reported once,
// with the count and the first few names.
TEST_F(VelmarPlayLibrary, ManyMissingEntriesGiveOneReport)
{
    WriteWav(dir_ / "here.wav", kCdFrame * 75);
    ASSERT_EQ(Play({"--list", "--save", (dir_ / "one.ppl").string(), (dir_ / "here.wav").string()})
                  .status,
              0);
    const std::string record = ReadText(dir_ / "one.ppl");
    const std::size_t name = record.find("here.wav");
    ASSERT_NE(name, std::string::npos) << record;
    std::string text = record;
    constexpr int kMissing = 20000;
    for (int i = 0; i < kMissing; ++i)
        text +=
            record.substr(0, name) + "gone " + std::to_string(i) + ".wav" + record.substr(name + 8);
    WriteText(dir_ / "big.ppl", text);
    const PlayRun run = Play({"--list", (dir_ / "big.ppl").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.Rows().size(), 1u);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("20000 entries"), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("gone 0.wav"), std::string::npos);
}

// 8-bit WAV plays in a 16-bit container, each sample exactly (s - 128) * 256.
TEST_F(VelmarPlayLibrary, EightBitWavPlaysBitExact)
{
    test::Bytes data;
    constexpr std::uint64_t kFrames = kRate / 2 + 17;
    for (std::uint64_t i = 0; i < kFrames * 2; ++i)
        data.push_back(static_cast<std::uint8_t>((i * 7 + 1) % 256 == 128 ? 1 : (i * 7 + 1) % 256));
    test::WriteBytes(dir_ / "eight.wav",
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, kRate, 8)),
                                            test::Chunk("data", data)})));
    const PlayRun play =
        Play({"--device", "File capture (unpaced)", "--quiet", (dir_ / "eight.wav").string()});
    ASSERT_EQ(play.status, 0) << play.err;
    const std::vector<std::int32_t> samples = Captured();
    ASSERT_GE(samples.size(), data.size());
    std::uint64_t bad = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        bad += samples[i] != (static_cast<int>(data[i]) - 128) * 256 * 65536;
    EXPECT_EQ(bad, 0u);
}

}  // namespace
}  // namespace velmar

#endif
