/*
 * Measures mono float samples kept in 16-bit units. Mono averages interleaved frames, and HighPass
 * runs a biquad filter over the samples. The rest measure windows clipped to the samples: Rms, a
 * Goertzel tone share, normalised correlation, a brute-force search for the best correlation, and
 * a threshold scan. Empty or out-of-range windows give 0 or -1.
 */
#include "Signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace desktop {

Samples Mono(const std::vector<int16_t>& interleaved, int channels) {
  Samples out;
  if (channels <= 0) return out;
  // A trailing partial frame is dropped. For example, five stereo samples give two mono samples.
  out.reserve(interleaved.size() / static_cast<size_t>(channels));
  for (size_t i = 0; i + static_cast<size_t>(channels) <= interleaved.size();
       i += static_cast<size_t>(channels)) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += interleaved[i + static_cast<size_t>(c)];
    out.push_back(sum / static_cast<float>(channels));
  }
  return out;
}

Samples HighPass(const Samples& x, double hertz, int rate) {
  // This is a high-pass biquad with Q = 1/√2, where alpha = sin(w)/(2Q); the coefficients below
  // are divided by a0.
  const double w = 2.0 * M_PI * hertz / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
  const double a0 = 1 + alpha;
  const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0;
  const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  Samples y(x.size());
  // The filter starts from silence, so a signal that begins at full level rings briefly in the
  // first outputs.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double out = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = out;
    y[i] = static_cast<float>(out);
  }
  return y;
}

double Rms(const Samples& x, size_t from, size_t count) {
  // The window is clipped. For example, 1000 samples, from 900 and count 200 measure 100 samples.
  const size_t end = std::min(x.size(), from + count);
  if (from >= end) return 0;
  double sum = 0;
  for (size_t i = from; i < end; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(end - from));
}

double ToneShare(const Samples& x, size_t from, size_t count, double hertz, int rate) {
  const size_t end = std::min(x.size(), from + count);
  if (from >= end) return 0;
  const double w = 2.0 * M_PI * hertz / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (size_t i = from; i < end; ++i) {
    // This is the Goertzel recurrence at frequency w. The energy sums the same samples for the
    // ratio below.
    const double s = x[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
    energy += double(x[i]) * x[i];
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // A pure tone of amplitude A over n samples gives power (A n / 2)^2 and
  // energy A^2 n / 2.
  const double n = double(end - from);
  // For a pure tone, energy·n/2 = A²n²/4 equals the power, so the ratio is 1. Rounding above 1 is
  // clamped.
  return energy > 0 ? std::min(1.0, power / (energy * n / 2.0)) : 0;
}

double Correlation(const Samples& x, size_t at, const Samples& reference) {
  // The whole reference must fit inside x at `at`.
  if (reference.empty() || at + reference.size() > x.size()) return 0;
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double a = x[at + i], b = reference[i];
    xy += a * b;
    xx += a * a;
    yy += b * b;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

Match BestMatch(const Samples& x, const Samples& reference, long from, long to) {
  Match best;
  // A `to` past the end only yields correlations of 0. Because only a strictly higher correlation
  // replaces the start value, a range with no positive correlation returns at = -1, and ties keep
  // the earliest position.
  for (long at = std::max(0L, from); at <= to; ++at) {
    const double c = Correlation(x, static_cast<size_t>(at), reference);
    if (c > best.correlation) best = {at, c};
  }
  return best;
}

long FirstAbove(const Samples& x, double threshold, size_t from) {
  for (size_t i = from; i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) return static_cast<long>(i);
  return -1;
}

}  // namespace desktop
