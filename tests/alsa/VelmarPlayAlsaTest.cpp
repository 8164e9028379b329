// The command-line player on the ALSA test DACs: a device that goes away
// under it ends the run with a message and status 1.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

struct PlayRun {
    int status = -1;
    std::string err;
};

PlayRun PlayOn(const std::string& device, const fs::path& file, const TempDir& dir)
{
    const fs::path err = dir / "err.txt";
    const std::string command = std::string("'") + VELMAR_PLAY_BIN + "' --quiet --device '" +
                                device + "' '" + file.string() + "' </dev/null >/dev/null 2>'" +
                                err.string() + "'";
    PlayRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    std::ostringstream s;
    s << in.rdbuf();
    run.err = s.str();
    return run;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(VelmarPlayAlsa, OutputThatGoesAwayIsReportedAndFailsTheRun)
{
    TempDir dir;
    // Five seconds; the unplugging DAC goes after 20000 frames.
    const fs::path wav = dir / "five.wav";
    WriteBytes(wav, Riff(Join({Chunk("fmt ", FmtBody(1, 2, 44100, 16)),
                               Chunk("data", Pattern(5 * 44100 * 4))})));
    struct Case {
        const char* device;  // as typed: letter case need not match
        int status;
        std::size_t messages;
    };
    for (const Case& c :
         {Case{"test dac (velmar_unplug)", 1, 1}, Case{"Test DAC (velmar_dac)", 0, 0}}) {
        const PlayRun run = PlayOn(c.device, wav, dir);
        EXPECT_EQ(run.status, c.status) << c.device << "\n" << run.err;
        // The driver's reason, once.
        EXPECT_EQ(Count(run.err, "velmar-play: Playback device failed: the device "), c.messages)
            << run.err;
        EXPECT_EQ(Count(run.err, "(device = Test DAC (velmar_unplug))\n"), c.messages) << run.err;
        EXPECT_EQ(Count(run.err, "stopped responding"), 0u) << run.err;
    }
}

}  // namespace
}  // namespace velmar::test

#endif
