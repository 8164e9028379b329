/*
 * These tests drive the M4A plug-in from the host's side, either through CPluginCtrl in the test
 * process or, when VELMAR_PLAY_BIN is defined, by running the player as a child process. The
 * child-process tests make their input with sox and ffmpeg, start the player through Play, and
 * judge it by its exit status, its stderr text and the files it leaves in CaptureFolder(). Tests
 * that count capture files empty that folder before playing, since a file left by an earlier run
 * would be counted too.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CModule.h"
#include "plugins/M4aFixtures.h"
#include "sources/CPluginCtrl.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

TEST(M4aHost, TheDeliveredModuleClaimsM4aInTheOpenFilter)
{
    auto plugins = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(plugins->LoadPluginsFrom(ModuleFolder() / "Plugin"), 0);
    const std::u16string filter = plugins->OpenFileFilter(u"All", {});
    EXPECT_NE(filter.find(u"*.M4A;"), std::u16string::npos) << "in the list of all music";
    EXPECT_NE(filter.find(u"|M4A|*.M4A;"), std::u16string::npos) << "as a type of its own";
    // The path names a file the test never creates, so the match has to come from the name; its
    // lower-case ending must also fit the upper-case pattern.
    EXPECT_NE(plugins->FindForPath(u"/music/song.m4a"), nullptr);
}

// The instances are created one after another on the main thread; only the work from OpenFile
// onwards runs in parallel, so the race is confined to the first open.
TEST(M4aHost, InstancesOnSeveralThreadsOpenTheirFirstM4aTogether)
{
    // The first opens race for the decoder module: every one gets it.
    TempDir dir;
    const fs::path wav = dir / "in.wav";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.2));
    ASSERT_TRUE(EncodeM4a(wav, dir / "song.m4a", "-c:a alac", 44100));
    const std::vector<std::uint8_t> pcm = WavData(wav);
    auto plugins = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(plugins->LoadPluginsFrom(ModuleFolder() / "Plugin"), 0);
    constexpr int kThreads = 4;
    std::vector<CPlayerPluginIF*> instances;
    for (int i = 0; i < kThreads; ++i) {
        instances.push_back(plugins->FindForPath(u"/music/song.m4a"));
        ASSERT_NE(instances.back(), nullptr);
    }
    const std::u16string path = (dir / "song.m4a").u16string();
    // Each thread counts down and then waits for the other three, so the OpenFile calls start
    // close together. Without the latch the first thread could finish its open before the last one
    // was even created.
    std::latch start(kThreads);
    // The result vectors get their full size before any thread starts, and thread i writes only
    // element i, so no lock is needed. The main thread reads them after the joins.
    std::vector<std::vector<std::uint8_t>> decoded(kThreads);
    std::vector<std::int32_t> opened(kThreads, -100);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            CPlayerPluginIF* p = instances[i];
            opened[i] = p->OpenFile(path.c_str());
            // SetRange takes the last sample inclusively, hence total - 1. The 0.2 s file has 8820
            // frames, so one block of 35280 bytes covers it all.
            std::int32_t total = 0;
            if (opened[i] != kPluginOk || p->GetTotalSamples(&total) != kPluginOk ||
                p->SetRange(0, total - 1) != kPluginOk)
                return;
            std::uint8_t* buffer = nullptr;
            std::int32_t bytes = 0;
            // The bytes are copied out before ReleaseData, because the buffer belongs to the
            // plug-in and is held only until then.
            if (p->ReadData(&buffer, &bytes) == kPluginOk && buffer != nullptr)
                decoded[i].assign(buffer, buffer + bytes);
            p->ReleaseData();
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(opened[i], kPluginOk) << "instance " << i;
        EXPECT_TRUE(decoded[i] == pcm) << "instance " << i << ": " << decoded[i].size()
                                       << " bytes, " << pcm.size() << " in the WAV";
        // Instances go back before UnloadAll, since their code lives in the modules that call
        // unloads.
        plugins->ReleaseInstance(instances[i]);
    }
    plugins->UnloadAll();
}

#ifdef VELMAR_PLAY_BIN
struct PlayRun {
    int status = -1;  // the exit status, -1 when the player did not exit
    std::string err;  // what it wrote on stderr
};

// velmar-play (`program`, the delivered one by default) on the capture
// device, with `environment` put before it.
PlayRun Play(const TempDir& dir, const std::string& files, const std::string& environment = "",
             const std::string& program = VELMAR_PLAY_BIN)
{
    // std::system returns after the command has ended, so err.txt is complete when it is read; the
    // next call overwrites it. `files` reaches the shell as it stands, so callers must quote each
    // path themselves.
    const fs::path err = dir / "err.txt";
    const std::string command = environment + " " + Quoted(program) +
                                " --quiet --device 'File capture' " + files +
                                " </dev/null >/dev/null 2>" + Quoted(err);
    const int raw = std::system(command.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    // std::system gives a wait status, not an exit code: on Linux an exit code of 1 arrives as 256
    // and has to be unpacked first.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// Whether the 16-bit stereo WAV's samples follow the capture's leading
// silence; the frame after them in `end`.
void ExpectWavAfterSilence(const CaptureFile& capture, const fs::path& wav, std::uint64_t* end)
{
    // The result goes out through `end` because the ASSERT macros need a void function. They also
    // leave only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    const std::vector<std::uint8_t> pcm = WavData(wav);
    std::uint64_t lead = 0;
    // The first non-zero sample in channel 0 marks the start of the music, which relies on the WAV
    // not starting with a zero sample there.
    while (lead < capture.Frames() && capture.Sample(lead, 0) == 0)
        ++lead;
    // A frame is two 16-bit samples, so 4 bytes. Checking the length first keeps the loop below
    // inside the capture.
    ASSERT_GE(capture.Frames(), lead + pcm.size() / 4);
    for (std::uint64_t f = 0; f < pcm.size() / 4; ++f) {
        // The 16-bit sample is expected in the upper half of a 32-bit one: bytes 34 12 become
        // 0x12340000. The shift is done unsigned so that a negative sample keeps its bits. Only
        // channel 0 is compared.
        const auto want = static_cast<std::int32_t>(
            std::uint32_t(std::uint16_t(pcm[4 * f] | (pcm[4 * f + 1] << 8))) << 16);
        ASSERT_EQ(capture.Sample(lead + f, 0), want) << "frame " << f;
    }
    *end = lead + pcm.size() / 4;
}

TEST(M4aHost, VelmarPlayPlaysAlacAndAacFiles)
{
    TempDir dir;
    fs::remove_all(CaptureFolder());
    const fs::path wav = dir / "in.wav";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.6));
    ASSERT_TRUE(EncodeM4a(wav, dir / "lossless.m4a", "-c:a alac", 44100));
    ASSERT_TRUE(EncodeM4a(wav, dir / "lossy.m4a", "-c:a aac", 44100));
    const PlayRun run = Play(dir, Quoted(dir / "lossless.m4a") + " " + Quoted(dir / "lossy.m4a"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The same rate and channels: the AAC track joins the ALAC one in one run
    // (the renderer converts each block by its own format); the ALAC part
    // equals the WAV and the AAC part follows it, not silent.
    const std::vector<fs::path> files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 1u);
    std::string error;
    const auto lossless = ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(lossless) << error;
    std::uint64_t end = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectWavAfterSilence(*lossless, wav, &end));
    // 64 bits are used because the magnitude of the lowest 32-bit sample does not fit in 32 bits.
    // The limit 1 << 28 is an eighth of full scale.
    std::int64_t peak = 0;
    for (std::uint64_t f = end; f < lossless->Frames(); ++f)
        peak = std::max<std::int64_t>(peak, std::abs(std::int64_t{lossless->Sample(f, 0)}));
    EXPECT_GT(peak, 1 << 28);
}

// Each case starts a new player process, so libraries loaded for one file cannot show up in the
// trace of the other.
TEST(M4aHost, TheDecodingLibrariesAreLoadedOnlyWhenAnM4aFileOpens)
{
    TempDir dir;
    const fs::path wav = dir / "in.wav";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.05));
    ASSERT_TRUE(EncodeM4a(wav, dir / "song.m4a", "-c:a alac", 44100));
    struct Case {
        const char* what;
        fs::path file;
        bool decoderLoaded;
    };
    const Case cases[] = {
        {"a WAV only", wav, false},
        {"an M4A file", dir / "song.m4a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlayRun run = Play(dir, Quoted(c.file), kTraceLoads);
        // This must hold before the trace is judged: a player that failed early would also show no
        // decoder libraries, and the WAV case would pass for the wrong reason.
        ASSERT_EQ(run.status, 0) << run.err;
        // The plug-in too is loaded only for a file that needs one.
        EXPECT_EQ(TraceMapped(run.err, "/m4a-reader.ppi"), c.decoderLoaded) << "the plug-in";
        for (const char* library : {"/m4a-decoder.so", "libavcodec.so", "libavformat.so"})
            EXPECT_EQ(TraceMapped(run.err, library), c.decoderLoaded) << library;
    }
}

TEST(M4aHost, WithoutItsDecoderModuleAnM4aCannotOpenAndOtherFilesPlay)
{
    // A copy of the player whose plug-in folder lacks m4a-decoder.so.
    TempDir dir;
    const fs::path program = dir / "velmar-play";
    fs::copy_file(VELMAR_PLAY_BIN, program);
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directory(dir / "Plugin");
    // Copying by the .ppi extension brings the reader plug-in along and leaves the .so decoder
    // module behind.
    for (const fs::directory_entry& e : fs::directory_iterator(ModuleFolder() / "Plugin")) {
        if (e.path().extension() == ".ppi")
            fs::copy_file(e.path(), dir / "Plugin" / e.path().filename());
    }
    ASSERT_TRUE(fs::exists(dir / "Plugin" / "m4a-reader.ppi"));
    ASSERT_FALSE(fs::exists(dir / "Plugin" / "m4a-decoder.so"));

    fs::remove_all(CaptureFolder());
    const fs::path wav = dir / "in.wav";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.3));
    ASSERT_TRUE(EncodeM4a(wav, dir / "song.m4a", "-c:a alac", 44100));
    // The M4A comes first, so the WAV plays only if the player carries on after a failed file. The
    // exit status still reports the failure.
    const PlayRun run =
        Play(dir, Quoted(dir / "song.m4a") + " " + Quoted(wav), "", program.string());
    EXPECT_EQ(run.status, 1) << "a file failed: " << run.err;
    EXPECT_NE(run.err.find("M4A files cannot be opened"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("m4a-decoder.so"), std::string::npos) << run.err;
    const std::string cannotOpen = "Can't open file (\"" + (dir / "song.m4a").string() + "\")";
    EXPECT_NE(run.err.find(cannotOpen), std::string::npos) << run.err;
    const std::vector<fs::path> files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 1u) << "the WAV plays";
    std::string error;
    const auto played = ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(played) << error;
    std::uint64_t end = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectWavAfterSilence(*played, wav, &end));
}
#endif

}  // namespace
}  // namespace velmar::test
