#pragma once
// Linear-phase low-pass design by the window method with a Kaiser window, and
// the response of a tap set. Pure functions: no threads, no locks.
#include <cstddef>
#include <span>
#include <vector>

namespace velmar {

// Kaiser's estimates: the window shape for a stop-band attenuation, and the
// taps needed for that attenuation over a transition band (width as a
// fraction of the sampling rate).
double KaiserBeta(double attenuationDb);
std::size_t KaiserTaps(double attenuationDb, double transitionWidth);

// A windowed-sinc low-pass of `taps` coefficients with its cutoff at `cutoff`
// (a fraction of the sampling rate), symmetric, scaled to a DC gain of 1.
std::vector<double> KaiserLowPass(std::size_t taps, double cutoff, double beta);

// |H| at the frequency `f` (a fraction of the sampling rate).
double MagnitudeAt(std::span<const double> taps, double f);

}  // namespace velmar
