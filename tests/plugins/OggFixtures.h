#pragma once

// Ogg Opus and Ogg Vorbis fixtures made by the reference encoders (opusenc,
// oggenc) from WAVs of deterministic samples, the reference decoders'
// output (opusdec --no-dither, oggdec) as 16-bit samples, and the readers'
// float output compared with it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/PcmFixtures.h"

namespace velmar::test {

// The WAV's 16-bit samples, interleaved.
inline std::vector<std::int16_t> Wav16(const std::filesystem::path& wav)
{
    const std::vector<std::uint8_t> data = WavData(wav);
    std::vector<std::int16_t> out(data.size() / 2);
    if (!out.empty())
        std::memcpy(out.data(), data.data(), out.size() * 2);
    return out;
}

// Float samples as a reader delivered them.
inline std::vector<float> Floats(const std::vector<std::uint8_t>& bytes)
{
    std::vector<float> out(bytes.size() / sizeof(float));
    // An empty vector's data may be null, which memcpy must not see.
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// The largest distance, in 16-bit steps, between the float samples and the
// reference decoder's 16-bit ones; a size mismatch fails the test.
inline double LargestStepDistance(const std::vector<float>& ours,
                                  const std::vector<std::int16_t>& reference,
                                  std::size_t referenceFrom = 0)
{
    EXPECT_LE(referenceFrom + ours.size(), reference.size());
    double worst = 0;
    for (std::size_t i = 0; i < ours.size() && referenceFrom + i < reference.size(); ++i) {
        const double ours16 = std::clamp(double(ours[i]) * 32768.0, -32768.0, 32767.0);
        worst = std::max(worst, std::abs(ours16 - reference[referenceFrom + i]));
    }
    return worst;
}

// A WAV of `spec`'s samples, encoded by opusenc (`opus`) or oggenc; true when the encoder ran.
inline bool EncodeOgg(const std::filesystem::path& wav, const std::filesystem::path& out, bool opus,
                      const std::string& options = "")
{
    if (opus)
        return RunTool("opusenc --quiet " + options + " " + Quote(wav) + " " + Quote(out));
    return RunTool("oggenc --quiet " + options + " -o " + Quote(out) + " " + Quote(wav));
}

// The reference decoder's output of an Ogg file as 16-bit samples in WAV
// channel order. oggdec writes more than two channels in an order of its
// own (the LFE not fourth), so those go through ffmpeg's Vorbis decoder.
inline std::vector<std::int16_t> ReferenceDecode(const std::filesystem::path& file, bool opus,
                                                 unsigned channels = 2)
{
    std::filesystem::path wav = file;
    wav += ".ref.wav";
    const bool ok =
        opus ? RunTool("opusdec --quiet --no-dither " + Quote(file) + " " + Quote(wav))
        : channels > 2
            ? RunTool("ffmpeg -v error -y -i " + Quote(file) + " -c:a pcm_s16le " + Quote(wav))
            : RunTool("oggdec --quiet -b 16 -o " + Quote(wav) + " " + Quote(file));
    EXPECT_TRUE(ok);
    return ok ? Wav16(wav) : std::vector<std::int16_t>{};
}

}  // namespace velmar::test
