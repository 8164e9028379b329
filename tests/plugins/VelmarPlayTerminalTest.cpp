// velmar-play on a pseudo-terminal of its own under a small job-control
// shell: signals, Ctrl-Z and fg, a background start, the width of the status
// line and the keys. Every case checks the terminal settings against those
// from before the start.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugins/PtySession.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 16-bit stereo WAV at 8 kHz of the given seconds: long tracks stay small.
void WriteLongWav(const fs::path& path, std::uint32_t seconds)
{
    WriteBytes(path, Riff(Join({Chunk("fmt ", FmtBody(1, 2, 8000, 16)),
                                Chunk("data", Pattern(std::size_t{seconds} * 8000 * 4))})));
}

// Checks a condition until it holds or the time is up (each check runs a
// program, so this waits on the terminal's state, not on a clock).
template <class F>
bool Eventually(F condition, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The status lines drawn after `from`: the texts between the line-start
// sequences, without the line end that follows the last one.
std::vector<std::string> StatusLines(const std::string& output, std::size_t from = 0)
{
    static const std::string kStart = "\r\033[K";
    std::vector<std::string> lines;
    for (std::size_t at = output.find(kStart, from); at != std::string::npos;) {
        const std::size_t begin = at + kStart.size();
        const std::size_t next = output.find(kStart, begin);
        std::string line =
            output.substr(begin, next == std::string::npos ? std::string::npos : next - begin);
        const std::size_t end = line.find("\r\n");
        if (end != std::string::npos)
            line.erase(end);
        lines.push_back(line);
        at = next;
    }
    return lines;
}

class VelmarPlayTerminal : public ::testing::Test {
protected:
    void SetUp() override { ClearCaptureFolder(CaptureFolder()); }

    std::vector<std::string> Args(std::vector<std::string> rest)
    {
        rest.insert(rest.begin(), {VELMAR_PLAY_BIN, "--device", "File capture"});
        return rest;
    }

    TempDir dir_;
};

TEST_F(VelmarPlayTerminal, EndingSignalStopsPlaybackClosesTheCaptureAndRestoresTheTerminal)
{
    const fs::path wav = dir_ / "long.wav";
    WriteLongWav(wav, 120);
    struct Case {
        int sig;
        const char* typed;  // the terminal's own key for it, else sent with kill
    };
    for (const Case& c : {Case{SIGINT, "\x03"}, Case{SIGQUIT, "\x1c"}, Case{SIGTERM, nullptr},
                          Case{SIGHUP, nullptr}}) {
        SCOPED_TRACE(c.sig);
        ClearCaptureFolder(CaptureFolder());
        PtySession pty;
        const std::string before = pty.SttyG();
        ASSERT_TRUE(pty.Start(Args({wav.string()}), true));
        // A second in, so the capture holds music when the signal comes.
        ASSERT_NE(pty.WaitForOutput("0:01 / 2:00  [1/1]"), std::string::npos) << pty.Output();
        ASSERT_TRUE(Eventually([&] { return pty.SttyG() != before; })) << "keys never switched on";
        if (c.typed != nullptr)
            pty.Type(c.typed);
        else
            pty.Signal(c.sig);
        const PtySession::Event end = pty.WaitForEnd();
        EXPECT_EQ(end.kind, 'X') << pty.Output();
        EXPECT_EQ(end.value, 128 + c.sig);
        EXPECT_EQ(pty.SttyG(), before);
        // The capture was closed properly: its sizes add up and hold what played.
        const std::vector<fs::path> files = ListCaptureFiles(CaptureFolder());
        ASSERT_EQ(files.size(), 1u);
        std::string why;
        const auto capture = ReadCaptureFile(files[0], &why);
        ASSERT_TRUE(capture.has_value()) << why;
        EXPECT_GT(capture->Frames(), 0u);
    }
}

TEST_F(VelmarPlayTerminal, CtrlZPutsTheTerminalBackAndFgTakesKeysAgain)
{
    const fs::path wav = dir_ / "long.wav";
    WriteLongWav(wav, 120);
    PtySession pty;
    const std::string before = pty.SttyG();
    ASSERT_TRUE(pty.Start(Args({wav.string()}), true));
    ASSERT_NE(pty.WaitForOutput("[1/1]"), std::string::npos) << pty.Output();
    ASSERT_TRUE(Eventually([&] { return pty.SttyG() != before; }));
    const std::string raw = pty.SttyG();

    pty.Type("\x1a");
    EXPECT_EQ(pty.WaitForEvent('S').value, SIGTSTP) << pty.Output();
    EXPECT_EQ(pty.SttyG(), before);

    pty.Foreground();
    ASSERT_EQ(pty.WaitForEvent('C').kind, 'C');
    ASSERT_TRUE(Eventually([&] { return pty.SttyG() == raw; })) << "keys not applied again";
    pty.Type("q");
    const PtySession::Event end = pty.WaitForEnd();
    EXPECT_EQ(end.kind, 'X');
    EXPECT_EQ(end.value, 0) << pty.Output();
    EXPECT_EQ(pty.SttyG(), before);
}

TEST_F(VelmarPlayTerminal, BackgroundStartPlaysWithoutTouchingTheTerminal)
{
    const fs::path wav = dir_ / "short.wav";
    WriteLongWav(wav, 2);
    PtySession pty;
    const std::string before = pty.SttyG();
    ASSERT_TRUE(pty.Start(Args({wav.string()}), false));
    ASSERT_NE(pty.WaitForOutput("playing on 'File capture'"), std::string::npos) << pty.Output();
    EXPECT_EQ(pty.SttyG(), before);
    // A stop for terminal access (SIGTTOU, SIGTTIN) would come before the end.
    const PtySession::Event end = pty.WaitForEnd();
    EXPECT_EQ(end.kind, 'X') << "stopped by signal " << end.value;
    EXPECT_EQ(end.value, 0) << pty.Output();
    EXPECT_EQ(pty.SttyG(), before);
    EXPECT_TRUE(StatusLines(pty.Output()).empty()) << pty.Output();
}

TEST_F(VelmarPlayTerminal, StatusLineFitsTheWidthFollowsResizesAndShowsNamesEscaped)
{
    const fs::path wav = dir_ / ("two\nlines " + std::string(60, 'x') + ".wav");
    WriteLongWav(wav, 120);
    PtySession pty;
    const std::string before = pty.SttyG();
    ASSERT_TRUE(pty.Start(Args({wav.string()}), true, 40));
    const std::size_t first = pty.WaitForOutput("[1/1]");
    ASSERT_NE(first, std::string::npos) << pty.Output();
    ASSERT_NE(pty.WaitForOutput("two\\nlines", first - 20), std::string::npos) << pty.Output();

    const std::size_t mark = pty.Output().size();
    pty.Resize(30, 24);
    // Redrawn for the new width: a line that would not have fitted before does now.
    ASSERT_TRUE(Eventually([&] {
        for (const std::string& line : StatusLines(pty.Output(), mark)) {
            if (line.size() == 29)
                return true;
        }
        return false;
    })) << pty.Output().substr(mark);
    pty.Type("q");
    ASSERT_EQ(pty.WaitForEnd().value, 0);
    EXPECT_EQ(pty.SttyG(), before);

    const std::string output = pty.Output();
    const std::vector<std::string> all = StatusLines(output);
    ASSERT_FALSE(all.empty());
    for (const std::string& line : all) {
        EXPECT_LE(line.size(), 39u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    const std::vector<std::string> after = StatusLines(output, mark);
    bool narrow = false;
    for (const std::string& line : after) {
        narrow = narrow || line.size() == 29;
        if (narrow) {
            EXPECT_LE(line.size(), 29u) << line;
        }
    }
}

TEST_F(VelmarPlayTerminal, EveryKeyOfABurstActsAndPreviousOnTheFirstTrackRestartsIt)
{
    std::vector<std::string> files;
    for (int i = 1; i <= 4; ++i) {
        const fs::path wav = dir_ / ("t" + std::to_string(i) + ".wav");
        WriteLongWav(wav, 120);
        files.push_back(wav.string());
    }
    PtySession pty;
    const std::string before = pty.SttyG();
    ASSERT_TRUE(pty.Start(Args(files), true, 120));
    std::size_t at = pty.WaitForOutput("/ 2:00  [1/4]");
    ASSERT_NE(at, std::string::npos) << pty.Output();

    // Two arrows in one write: 20 seconds on.
    pty.Type("\033[C\033[C");
    at = pty.WaitForOutput("0:2", at);
    ASSERT_NE(at, std::string::npos) << pty.Output();
    // Back on the first track: to its start, and playing on.
    pty.Type("p");
    at = pty.WaitForOutput("0:00 / 2:00  [1/4]", at);
    ASSERT_NE(at, std::string::npos) << pty.Output();
    at = pty.WaitForOutput("0:01 / 2:00  [1/4]", at);
    ASSERT_NE(at, std::string::npos) << pty.Output();

    pty.Type("h");
    at = pty.WaitForOutput("keys:", at);
    ASSERT_NE(at, std::string::npos) << pty.Output();
    // Three tracks on in one burst; the tracks are long, so only the keys get there.
    pty.Type("nnn");
    ASSERT_NE(pty.WaitForOutput("[4/4]", at), std::string::npos) << pty.Output();
    pty.Type("q");
    const PtySession::Event end = pty.WaitForEnd();
    EXPECT_EQ(end.kind, 'X');
    EXPECT_EQ(end.value, 0) << pty.Output();
    EXPECT_EQ(pty.SttyG(), before);
}

}  // namespace
}  // namespace velmar::test

#endif
