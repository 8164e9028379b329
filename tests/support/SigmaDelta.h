#pragma once
// A one-bit sigma-delta modulator of odd order (5 or 7) for test signals:
// noise-transfer zeros spread over the audio band, poles of a maximally flat
// high-pass chosen for the out-of-band gain asked for (1.5 by Lee's rule; less
// carries larger signals at more noise), realised as error feedback
// in double precision. Also the tone and spectrum measurements of the tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velmar::test {

class SigmaDeltaModulator {
public:
    // dsdRate: bits per second per channel; bandHz: the band the noise is kept out of.
    SigmaDeltaModulator(int order, double dsdRate, double bandHz = 20000,
                        double outOfBandGain = 1.5);
    // The next bit for the input sample u (full scale +-1).
    bool Step(double u);
    // Whether the loop stayed bounded so far.
    bool Stable() const { return stable_; }
    // Largest |H| of the noise transfer function on the unit circle.
    double OutOfBandGain() const { return gain_; }

private:
    std::vector<double> num_;  // N(z) - D(z), from z^-1 on
    std::vector<double> den_;  // D(z), from z^-1 on
    std::vector<double> e_;
    std::vector<double> f_;
    double gain_ = 0;
    bool stable_ = true;
};

// `seconds` of DSD (bits packed most significant first) for each channel of
// signal(channel, time), interleaved as the decoded DSD blocks are: four
// bytes of channel 0, four of channel 1, ...
std::vector<std::uint8_t> ModulateDsd(int order, double dsdRate, std::size_t channels,
                                      double seconds,
                                      const std::function<double(std::size_t, double)>& signal,
                                      bool* stable = nullptr, double outOfBandGain = 1.5);

struct ToneFit {
    double amplitude = 0;  // peak, full scale 1
    double levelDb = 0;    // 20 log10(amplitude)
    double thdNDb = 0;     // everything else in the band, relative to the tone
};

// Fits a tone of known frequency (with DC) by least squares, then measures
// the rest of the signal from lowHz to highHz through a windowed FFT.
ToneFit AnalyseTone(std::span<const double> x, double rate, double toneHz, double lowHz,
                    double highHz);

// Device words (24 bits in the top of 32) as samples in [-1, 1).
std::vector<double> WordsToSamples(std::span<const std::int32_t> words);

}  // namespace velmar::test
