#pragma once

// velmar-play run end to end on a file-capture device, and what it captured.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugins/PcmFixtures.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {

struct PlayRun {
    int status = -1;  // the exit status, -1 when the player did not exit
    std::string err;  // what it wrote on stderr
};

// velmar-play on a capture device with `environment` put before it.
inline PlayRun Play(const TempDir& dir, const std::string& device, const std::string& files,
                    const std::string& environment = "")
{
    const std::filesystem::path err = dir / "err.txt";
    const std::string command = environment + " " + Quote(VELMAR_PLAY_BIN) + " --quiet --device '" +
                                device + "' " + files + " </dev/null >/dev/null 2>" + Quote(err);
    const int raw = std::system(command.c_str());
    const std::vector<std::uint8_t> text = ReadBytes(err);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(text.begin(), text.end())};
}

// The one capture file of a run.
inline std::optional<CaptureFile> OnlyCapture()
{
    const std::vector<std::filesystem::path> files = ListCaptureFiles(CaptureFolder());
    EXPECT_EQ(files.size(), 1u) << "one run of the device";
    if (files.size() != 1)
        return std::nullopt;
    std::string error;
    auto capture = ReadCaptureFile(files[0], &error);
    EXPECT_TRUE(capture) << error;
    return capture;
}

// The source's sample of a channel at a frame as the capture stores it:
// left-justified in 32 bits.
inline std::int32_t SourceSample(const std::vector<std::uint8_t>& pcm, const PcmSpec& spec,
                                 std::uint64_t frame, unsigned channel)
{
    const unsigned bytes = spec.ContainerBytes();
    const std::size_t at = (frame * spec.channels + channel) * bytes;
    std::uint32_t v = 0;
    for (unsigned b = 0; b < bytes; ++b)
        v |= std::uint32_t{pcm[at + b]} << (8 * (4 - bytes + b));
    return static_cast<std::int32_t>(v);
}

// The capture holds the source sample for sample after the device's lead-in
// (none, or a tenth of a second of silence) and only silence after it.
inline void ExpectCaptureIsSource(const CaptureFile& capture, const PcmSpec& spec,
                                  const std::vector<std::uint8_t>& pcm, std::uint64_t frames)
{
    EXPECT_EQ(capture.rate, spec.rate);
    ASSERT_EQ(capture.channels, spec.channels);
    const std::uint64_t tenth = spec.rate / 10;
    const bool leadIn = capture.Frames() >= tenth + frames && capture.Sample(0, 0) == 0 &&
                        capture.Sample(tenth, 0) == SourceSample(pcm, spec, 0, 0);
    const std::uint64_t lead = leadIn ? tenth : 0;
    ASSERT_GE(capture.Frames(), lead + frames);
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < spec.channels; ++c)
            ASSERT_EQ(capture.Sample(lead + f, c), SourceSample(pcm, spec, f, c))
                << "frame " << f << " channel " << c;
    }
    for (std::uint64_t f = lead + frames; f < capture.Frames(); ++f)
        ASSERT_EQ(capture.Sample(f, 0), 0) << "only silence after the music, frame " << f;
}

// velmar-play renders `files` on the unpaced capture; the one capture holds
// the source. Callers clear the capture folder first.
inline void ExpectPlaysAsSource(const TempDir& dir, const std::string& files, const PcmSpec& spec,
                                const std::vector<std::uint8_t>& pcm)
{
    const PlayRun run = Play(dir, "File capture (unpaced)", files);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto capture = OnlyCapture();
    ASSERT_TRUE(capture);
    ExpectCaptureIsSource(*capture, spec, pcm, spec.frames);
}

// image.cue in `dir`: two tracks over `image`, the second from `secondStart`
// (mm:ss:ff, 75 frames a second).
inline void WriteTwoTrackSheet(const TempDir& dir, const std::string& image,
                               const std::string& secondStart)
{
    const std::string cue = "FILE \"" + image + "\" WAVE\n" +
                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" +
                            "  TRACK 02 AUDIO\n    INDEX 01 " + secondStart + "\n";
    WriteFileBytes(dir / "image.cue", std::vector<std::uint8_t>(cue.begin(), cue.end()));
}

}  // namespace velmar::test

#endif
