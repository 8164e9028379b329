/*
 * Designs a low-pass filter by shaping a sinc with a Kaiser window, and measures the gain of
 * finished taps. KaiserBeta and KaiserTaps turn one attenuation figure into the beta and length
 * that KaiserLowPass takes, and MagnitudeAt can then check the result.
 */
#include "output/FirDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmar {
namespace {

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x)
{
    const double q = x * x / 4;
    double term = 1;
    double sum = 1;
    // Each term comes from the last, avoiding factorials; the loop ends once a term is too small
    // to change the sum.
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
        term *= q / (double(k) * k);
        sum += term;
    }
    return sum;
}

}  // namespace

double KaiserBeta(double attenuationDb)
{
    if (attenuationDb > 50)
        return 0.1102 * (attenuationDb - 8.7);
    if (attenuationDb >= 21)
        return 0.5842 * std::pow(attenuationDb - 21, 0.4) + 0.07886 * (attenuationDb - 21);
    return 0;
}

std::size_t KaiserTaps(double attenuationDb, double transitionWidth)
{
    const double n = (attenuationDb - 7.95) / (14.36 * transitionWidth);
    // For 100 dB over a width of 0.05, n is about 128.2, giving 130 taps. The width must be above
    // zero.
    return static_cast<std::size_t>(std::ceil(n)) + 1;
}

std::vector<double> KaiserLowPass(std::size_t taps, double cutoff, double beta)
{
    std::vector<double> h(taps);
    const double centre = (double(taps) - 1) / 2;
    const double norm = BesselI0(beta);
    double sum = 0;
    for (std::size_t i = 0; i < taps; ++i) {
        const double t = double(i) - centre;
        const double x = 2 * std::numbers::pi * cutoff * t;
        const double sinc = t == 0 ? 1 : std::sin(x) / x;
        // A single tap has its centre at 0, which would otherwise divide by zero.
        const double r = centre == 0 ? 0 : t / centre;
        // Rounding could push 1 - r * r just below zero at the outer taps, and the square root
        // would give NaN.
        const double window = BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
        h[i] = 2 * cutoff * sinc * window;
        sum += h[i];
    }
    for (double& v : h)
        v /= sum;
    return h;
}

double MagnitudeAt(std::span<const double> taps, double f)
{
    // About the centre, so the sum stays a real number for symmetric taps.
    const double centre = (double(taps.size()) - 1) / 2;
    double re = 0;
    double im = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const double phase = 2 * std::numbers::pi * f * (double(i) - centre);
        re += taps[i] * std::cos(phase);
        im += taps[i] * std::sin(phase);
    }
    return std::hypot(re, im);
}

}  // namespace velmar
