#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

namespace velmar {

// The decoder's own delay: its output lags the encoder's input by this many samples.
inline constexpr std::uint32_t kMp3DecoderDelay = 529;

struct Mp3GaplessData {
    std::uint32_t delay = 0;
    std::uint32_t padding = 0;
    std::uint64_t frames = 0;
};

// Gapless data of an iTunSMPB comment: only when delay and padding are
// both nonzero and delay + padding + samples make whole frames.
constexpr std::optional<Mp3GaplessData> Mp3GaplessFromSmpb(std::uint32_t delay,
                                                           std::uint32_t padding,
                                                           std::uint64_t samples,
                                                           std::uint32_t samplesPerFrame)
{
    if (delay == 0 || padding == 0 || samplesPerFrame == 0)
        return std::nullopt;
    const std::uint64_t sum = std::uint64_t{delay} + padding + samples;
    if (sum < samples || sum % samplesPerFrame != 0)  // wrapped, or not whole frames
        return std::nullopt;
    return Mp3GaplessData{delay, padding, sum / samplesPerFrame};
}

// Samples left after taking delay and padding off the frames; 0 when none.
constexpr std::uint64_t Mp3TrimmedTotal(std::uint32_t samplesPerFrame, std::uint64_t frames,
                                        std::uint32_t delay, std::uint32_t padding)
{
    const std::uint64_t all = std::uint64_t{samplesPerFrame} * frames;
    const std::uint64_t cut = std::uint64_t{delay} + padding;
    return all > cut ? all - cut : 0;
}

// Decoder output samples that may be handed out at most: the padding beyond
// the decoder delay comes off the end. nullopt: no cut.
constexpr std::optional<std::uint64_t> Mp3EndLimit(std::uint64_t untrimmedTotal,
                                                   std::uint32_t padding)
{
    if (padding <= kMp3DecoderDelay)
        return std::nullopt;
    const std::uint64_t cut = padding - kMp3DecoderDelay;
    return untrimmedTotal > cut ? untrimmedTotal - cut : 0;
}

// 16-bit level at or below which a sample counts as silent. 0: no silence is found.
inline std::int16_t Mp3SilenceLevel(double thresholdDb)
{
    if (!(thresholdDb >= -96.0))  // also NaN
        thresholdDb = -96.0;
    if (thresholdDb > 0.0)
        thresholdDb = 0.0;
    const double linear = std::pow(10.0, thresholdDb / 20.0);
    return static_cast<std::int16_t>(linear * 32767.0);
}

// Sample frames at the start before the first frame where a channel exceeds the level.
std::uint64_t LeadingSilence(std::span<const std::int16_t> samples, std::uint16_t channels,
                             std::int16_t level);
// Sample frames at the end after the last frame where a channel exceeds the level.
std::uint64_t TrailingSilence(std::span<const std::int16_t> samples, std::uint16_t channels,
                              std::int16_t level);

// Delay and padding that trim measured silence of a stream of total samples.
constexpr Mp3GaplessData Mp3GaplessFromSilence(std::uint64_t leading, std::uint64_t trailing,
                                               std::uint64_t total, std::uint64_t frames)
{
    if (total == 0)
        return {0, 0, frames};
    if (leading > total - 1)
        leading = total - 1;
    if (trailing > total - leading - 1)
        trailing = total - leading - 1;
    Mp3GaplessData data;
    data.frames = frames;
    data.delay =
        leading > kMp3DecoderDelay ? static_cast<std::uint32_t>(leading - kMp3DecoderDelay) : 0;
    data.padding = static_cast<std::uint32_t>(trailing + kMp3DecoderDelay);
    return data;
}

// Length in CD frames of total samples at rate, rounded up.
inline std::uint32_t Mp3LengthFrames(std::uint64_t total, std::uint32_t rate)
{
    if (rate == 0)
        return 0;
    const double frames = std::ceil(static_cast<double>(total) / rate * 75.0);
    return frames >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(frames);
}

}  // namespace velmar
