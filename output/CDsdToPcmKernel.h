#pragma once
// DSD to PCM conversion: a linear-phase decimating low-pass in two stages.
// The first stage filters the one-bit stream through per-byte tables (eight
// taps per lookup) and keeps one sample per DSD byte; the second is a direct
// FIR that decimates to the PCM rate. Both are designed here by the window
// method (Kaiser), flat from 0 to 20 kHz and at least 110 dB down wherever
// the cascade would let a component reach the output band. The state carries
// over from call to call, so a stream may be cut anywhere between frames.
// Pure arithmetic: no threads, no locks; one instance per stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmar {

class CDsdToPcmKernel {
public:
    static constexpr double kDefaultPcmRate = 176400;
    static constexpr std::uint32_t kMaxChannels = 8;
    static constexpr double kPassBandHz = 20000;
    static constexpr double kDesignAttenuationDb = 115;
    // Bytes of one channel in a frame of the decoded DSD blocks.
    static constexpr std::uint32_t kGroupBytes = 4;

    // A DSD bit rate of 64, 128, 256 or 512 times 44100 Hz, a PCM rate of
    // 88200, 176400 or 352800 Hz that is at most an eighth of it.
    static constexpr bool Supports(double dsdRate, double pcmRate)
    {
        const double base = 64 * 44100.0;
        const bool dsd =
            dsdRate == base || dsdRate == base * 2 || dsdRate == base * 4 || dsdRate == base * 8;
        const bool pcm = pcmRate == 88200 || pcmRate == 176400 || pcmRate == 352800;
        return dsd && pcm && pcmRate * 8 <= dsdRate;
    }
    // The PCM rate used for a DSD rate: the default; 0 when it cannot be converted.
    static constexpr double PcmRateFor(double dsdRate)
    {
        return Supports(dsdRate, kDefaultPcmRate) ? kDefaultPcmRate : 0;
    }

    // False (and nothing set up) for rates or channel counts it cannot convert.
    bool Configure(double dsdRate, double pcmRate, std::uint32_t channels);
    bool Configured() const { return channels_ != 0; }
    double DsdRate() const { return dsdRate_; }
    double PcmRate() const { return pcmRate_; }
    std::uint32_t Channels() const { return channels_; }

    // Back to the start of a stream: the filters hold DSD silence.
    void Reset();

    // PCM words per channel that `frames` more frames can give at most.
    std::size_t MaxOutput(std::size_t frames) const;
    // Converts whole frames of interleaved DSD (kGroupBytes bytes per channel,
    // bytes in time order, most significant bit first) into 32-bit device
    // words with 24 significant bits: out[c] receives the words of channel c
    // and must hold MaxOutput(frames). Answers the words written per channel.
    std::size_t Convert(std::span<const std::uint8_t> interleaved,
                        std::span<std::int32_t* const> out);

    // The design, for its tests and the reference in the benchmark.
    std::span<const double> FirstStageTaps() const { return tapsA_; }
    std::span<const double> SecondStageTaps() const { return tapsB_; }
    std::uint32_t SecondStageFactor() const { return factorB_; }
    // Where the second stage's stop band begins, in Hz.
    double StopEdgeHz() const { return stopEdge_; }

    // A sample in [-1, 1] as a device word: rounded to 24 bits, saturated.
    static std::int32_t DeviceWord(float value);

private:
    struct ChannelState {
        std::vector<std::uint8_t> bytes;  // first-stage history, then new bytes
        std::vector<float> mid;           // second-stage history, then new samples
        std::size_t midStart = 0;         // first sample of the next output's window
    };

    void ConvertChannel(ChannelState& state, std::size_t newBytes, std::int32_t* out,
                        std::size_t& written);

    double dsdRate_ = 0;
    double pcmRate_ = 0;
    double stopEdge_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t factorB_ = 1;
    std::vector<double> tapsA_;
    std::vector<double> tapsB_;
    std::size_t tablesA_ = 0;    // byte tables of the first stage
    std::vector<float> tableA_;  // tablesA_ x 256, the latest byte's table first
    std::vector<float> tapsBf_;  // second-stage taps, padded to a multiple of 8
    std::vector<ChannelState> state_;
};

}  // namespace velmar
