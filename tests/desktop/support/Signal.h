#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Measurements on recorded sound, as mono float samples at one rate.
namespace desktop {

using Samples = std::vector<float>;

// The mean of the channels of interleaved 16-bit frames.
Samples Mono(const std::vector<int16_t>& interleaved, int channels);

// A second-order (Butterworth) high-pass filter: what lies an octave below
// `hertz` is cut to a quarter of its amplitude, two octaves below to 1/16.
Samples HighPass(const Samples& x, double hertz, int rate);

// Root mean square of [from, from + count), clipped to the samples.
double Rms(const Samples& x, size_t from, size_t count);

// The share of the energy of [from, from + count) that lies at `hertz`
// (Goertzel): near 1 for that pure tone, near 0 when it is absent.
double ToneShare(const Samples& x, size_t from, size_t count, double hertz, int rate);

// Normalised cross-correlation of `reference` against `x` starting at `at`:
// 1 when `x` holds a scaled copy of it there.
double Correlation(const Samples& x, size_t at, const Samples& reference);

struct Match {
  long at = -1;
  double correlation = 0;
};
// The best position of `reference` in `x` between `from` and `to` (inclusive).
Match BestMatch(const Samples& x, const Samples& reference, long from, long to);

// The first sample whose magnitude exceeds `threshold` (in 16-bit units),
// or -1.
long FirstAbove(const Samples& x, double threshold, size_t from = 0);

}  // namespace desktop
