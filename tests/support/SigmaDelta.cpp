/*
 * Makes one-bit DSD test signals and measures how clean a tone is. The constructor designs a noise
 * transfer function from zeros inside the audio band and Butterworth poles, and Step runs it as an
 * error-feedback loop, one bit a call. ModulateDsd drives one modulator for each channel and packs
 * the bits. AnalyseTone works on ordinary samples: it fits the tone, subtracts it and sums the
 * spectrum of what remains. The polynomial and FFT helpers serve these two halves.
 */
#include "support/SigmaDelta.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace velmar::test {
namespace {

using Complex = std::complex<double>;
using Poly = std::vector<Complex>;  // coefficients of z^0, z^-1, ...

// Zeros of the Legendre polynomial of degree 5 and 7 (the optimal spread of
// noise zeros over a band, as a fraction of the band edge); the odd one at 0.
const std::vector<double>& ZeroSpread(int order)
{
    // Only zero and the positive values are listed; the constructor adds the mirrored ones.
    static const std::vector<double> five{0.0, 0.538469310105683, 0.906179845938664};
    static const std::vector<double> seven{0.0, 0.405845151377397, 0.741531185599394,
                                           0.949107912342759};
    if (order == 5)
        return five;
    if (order == 7)
        return seven;
    throw std::invalid_argument("order 5 or 7");
}

// Coefficient i + j collects the products of powers i and j; neither input may be empty.
Poly Multiply(const Poly& a, const Poly& b)
{
    Poly r(a.size() + b.size() - 1);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

// Multiplies the factors 1 - r z^-1, so the first coefficient stays 1. Roots 1 and -1 give 1, 0,
// -1.
Poly FromRoots(const std::vector<Complex>& roots)
{
    Poly p{1.0};
    for (const Complex& r : roots)
        p = Multiply(p, Poly{1.0, -r});
    return p;
}

Complex Eval(const Poly& p, Complex zInv)
{
    Complex sum = 0;
    Complex power = 1;
    for (const Complex& c : p) {
        sum += c * power;
        power *= zInv;
    }
    return sum;
}

// Digital poles of an order-n Butterworth high-pass at cutoff fc (fraction of the rate).
std::vector<Complex> HighPassPoles(int n, double fc)
{
    // The tangent bends the analogue cutoff beforehand, so that the bilinear step below lands it
    // exactly at fc.
    const double omega = 2 * std::tan(std::numbers::pi * fc);
    std::vector<Complex> poles;
    for (int k = 0; k < n; ++k) {
        // Evenly spaced points on the left half of the unit circle; for n = 5 they run from 108 to
        // 252 degrees.
        const Complex s = std::polar(1.0, std::numbers::pi * (2.0 * k + n + 1) / (2.0 * n));
        // A high-pass would need omega / s. On the unit circle 1 / s is the conjugate of s, and
        // the set contains all its conjugates, so multiplying gives the same poles.
        const Complex sh = omega * s;
        // The bilinear transform takes the left half-plane inside the unit circle, which keeps the
        // filter stable.
        poles.push_back((1.0 + sh / 2.0) / (1.0 - sh / 2.0));
    }
    return poles;
}

// Samples the response at 2001 points from 0 to half the rate, so a peak between two points is
// slightly underestimated.
double MaxGain(const Poly& num, const Poly& den)
{
    double best = 0;
    for (int i = 0; i <= 2000; ++i) {
        const Complex zInv = std::polar(1.0, -std::numbers::pi * i / 2000.0);
        best = std::max(best, std::abs(Eval(num, zInv) / Eval(den, zInv)));
    }
    return best;
}

// The length must be a power of two. The first loop puts the elements in bit-reversed order, and
// the second joins blocks of doubling length.
void FftInPlace(std::vector<Complex>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j keeps a pair from being swapped back at its second visit.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const Complex w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            Complex wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

}  // namespace

SigmaDeltaModulator::SigmaDeltaModulator(int order, double dsdRate, double bandHz,
                                         double outOfBandGain)
{
    std::vector<Complex> zeros;
    for (double spread : ZeroSpread(order)) {
        const double theta = 2 * std::numbers::pi * spread * bandHz / dsdRate;
        zeros.push_back(std::polar(1.0, theta));
        // Conjugate pairs make the coefficients real. The zero at 0 Hz stands alone, so order 5
        // gets 1 + 2 + 2 zeros.
        if (spread != 0)
            zeros.push_back(std::polar(1.0, -theta));
    }
    const Poly n = FromRoots(zeros);
    // The widest high-pass whose out-of-band gain stays at the one asked for.
    double lo = 1e-6;
    double hi = 0.49;
    Poly d;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        d = FromRoots(HighPassPoles(order, mid));
        // The gain rises with the cutoff, so bisection works; lo only ever moves to a cutoff found
        // to be within the limit.
        if (MaxGain(n, d) > outOfBandGain)
            hi = mid;
        else
            lo = mid;
    }
    // Computed again from lo, because d may still belong to a last mid that was over the limit.
    d = FromRoots(HighPassPoles(order, lo));
    gain_ = MaxGain(n, d);
    // Both polynomials begin with 1, so the difference at k = 0 vanishes. The feedback therefore
    // needs only earlier errors, and a bit never depends on its own error.
    for (std::size_t k = 1; k < n.size(); ++k) {
        num_.push_back((n[k] - d[k]).real());
        den_.push_back(d[k].real());
    }
    e_.assign(num_.size(), 0.0);
    f_.assign(num_.size(), 0.0);
}

bool SigmaDeltaModulator::Step(double u)
{
    // f = (NTF - 1) e, so y = u + NTF e.
    double f = 0;
    // The recursive form of (n - d) / d applied to the error, with index 0 of both histories being
    // the previous step.
    for (std::size_t k = 0; k < num_.size(); ++k)
        f += num_[k] * e_[k] - den_[k] * f_[k];
    const double w = u + f;
    const bool bit = w >= 0;
    const double e = (bit ? 1.0 : -1.0) - w;
    // Written as a negated comparison so that NaN counts as unstable too. Later steps do not set
    // the flag back.
    if (!(std::abs(w) < 1000))
        stable_ = false;
    // Runs from the oldest entry down; the other direction would copy the newest value into every
    // place.
    for (std::size_t k = num_.size() - 1; k > 0; --k) {
        e_[k] = e_[k - 1];
        f_[k] = f_[k - 1];
    }
    e_[0] = e;
    f_[0] = f;
    return bit;
}

std::vector<std::uint8_t> ModulateDsd(int order, double dsdRate, std::size_t channels,
                                      double seconds,
                                      const std::function<double(std::size_t, double)>& signal,
                                      bool* stable, double outOfBandGain)
{
    // A frame here is 32 bits a channel, and a remainder is dropped: one second at 2822400 gives
    // 88200 frames.
    const auto frames = static_cast<std::size_t>(seconds * dsdRate / 32);
    std::vector<std::uint8_t> out(frames * channels * 4);
    bool allStable = true;
    for (std::size_t c = 0; c < channels; ++c) {
        // A fresh modulator for each channel, so no error history leaks from one into the next.
        SigmaDeltaModulator mod(order, dsdRate, 20000, outOfBandGain);
        std::size_t bitIndex = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t b = 0; b < 4; ++b) {
                std::uint8_t byte = 0;
                // The earliest bit ends up in the top bit of the byte.
                for (int k = 0; k < 8; ++k, ++bitIndex)
                    byte = static_cast<std::uint8_t>(
                        (byte << 1) | (mod.Step(signal(c, double(bitIndex) / dsdRate)) ? 1 : 0));
                // Channels alternate every four bytes, so in stereo the second channel's first
                // word fills bytes 4 to 7.
                out[(f * channels + c) * 4 + b] = byte;
            }
        }
        allStable = allStable && mod.Stable();
    }
    if (stable)
        *stable = allStable;
    return out;
}

ToneFit AnalyseTone(std::span<const double> x, double rate, double toneHz, double lowHz,
                    double highHz)
{
    // Least squares over sin, cos and DC: the 3x3 normal equations.
    const std::size_t n = x.size();
    // The fourth column holds the right-hand side, so the elimination below treats it with the
    // rest.
    double m[3][4] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const double ph = 2 * std::numbers::pi * toneHz * double(i) / rate;
        const double basis[3] = {std::sin(ph), std::cos(ph), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * x[i];
        }
    }
    // Clears each column in the other two rows as well, which leaves a diagonal and needs no back
    // substitution. There is no pivoting, so the tone must not be 0 Hz or half the rate, where the
    // sine vanishes.
    for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < 3; ++r) {
            if (r == p)
                continue;
            const double k = m[r][p] / m[p][p];
            for (int c = 0; c < 4; ++c)
                m[r][c] -= k * m[p][c];
        }
    }
    const double a = m[0][3] / m[0][0];
    const double b = m[1][3] / m[1][1];
    const double dc = m[2][3] / m[2][2];
    ToneFit fit;
    // Sine and cosine parts combine to an amplitude that does not depend on phase; amplitude 1 is
    // 0 dB.
    fit.amplitude = std::hypot(a, b);
    fit.levelDb = 20 * std::log10(fit.amplitude);

    // The residual through a four-term Blackman-Harris window.
    std::size_t size = 1;
    // Finds the largest power of two within n for the FFT: 3000 samples use the first 2048, while
    // the fit used them all.
    while (size * 2 <= n)
        size *= 2;
    std::vector<Complex> buf(size);
    double windowPower = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const double ph = 2 * std::numbers::pi * toneHz * double(i) / rate;
        const double r = x[i] - (a * std::sin(ph) + b * std::cos(ph) + dc);
        const double t = 2 * std::numbers::pi * double(i) / double(size);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        buf[i] = r * w;
        windowPower += w * w;
    }
    FftInPlace(buf);
    double band = 0;
    const double binHz = rate / double(size);
    // Bin 0 and the mirrored upper half are left out; the factor 2 below makes up for the mirror.
    for (std::size_t k = 1; k < size / 2; ++k) {
        const double f = double(k) * binHz;
        if (f >= lowHz && f <= highHz)
            band += std::norm(buf[k]);
    }
    // Parseval with the window's power: the mean power of the residual in the band.
    const double bandPower = 2 * band / (double(size) * windowPower);
    // A sine of amplitude A has the power A * A / 2, so the result is noise and distortion
    // relative to the tone.
    fit.thdNDb = 10 * std::log10(bandPower / (fit.amplitude * fit.amplitude / 2));
    return fit;
}

std::vector<double> WordsToSamples(std::span<const std::int32_t> words)
{
    std::vector<double> x(words.size());
    // Divides by 2^31, so the lowest word gives exactly -1.0 and the highest stays just below 1.0.
    for (std::size_t i = 0; i < words.size(); ++i)
        x[i] = double(words[i]) / 2147483648.0;
    return x;
}

}  // namespace velmar::test
