#pragma once
// The kernel loops, compiled once per vector width: each file that includes
// this one builds them with its own target options and hands them out, with
// any loop it writes out by hand for its vector unit, as one Table.  They run on restrict-qualified pointers,
// so the compiler turns them into vector code, unrolled eight-fold, without run-time alias checks. Everything
// here has internal linkage, so no copy built for a wider processor can stand in for the baseline one at link
// time; for the same reason nothing here may include a header with inline functions. GCC's -O2 cost model
// refuses most vector loops, so these ask for its full vectoriser.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include "SonomixKernels.h"

// A set may replace some of these loops with its own.
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

using sonomix_kernels::Sample;

inline int16_t Clip(int32_t value) {
  int32_t s = value >> 8;
  return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

inline int16_t ClipWide(int64_t value) {
  int64_t s = value >> 8;
  return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

void AddMono(int32_t* __restrict acc, const Sample* __restrict in, int frames, int16_t gain) {
#pragma GCC unroll 8
  for (int j = 0; j < frames; ++j) {
    int32_t p = in[j] * gain;
    acc[2 * j] += p;
    acc[2 * j + 1] += p;
  }
}

void AddStereo(int32_t* __restrict acc, const Sample* __restrict in, int frames, int16_t gain) {
  int samples = 2 * frames;
#pragma GCC unroll 8
  for (int j = 0; j < samples; ++j) acc[j] += in[j] * gain;
}

void AddStereoPair(int32_t* __restrict acc, const Sample* __restrict a, const Sample* __restrict b,
                   int frames, int16_t ga, int16_t gb) {
  int samples = 2 * frames;
#pragma GCC unroll 8
  for (int j = 0; j < samples; ++j) acc[j] += a[j] * ga + b[j] * gb;
}

void AddWide(int32_t* __restrict acc, const Sample* __restrict in, int frames, int channels, int16_t gain) {
  for (int i = 0; i < frames; ++i) {
    acc[2 * i] += in[channels * i] * gain;
    acc[2 * i + 1] += in[channels * i + 1] * gain;
  }
}

void AddMonoDoubled(int32_t* __restrict acc, const Sample* __restrict in, int frames, int16_t gain) {
#pragma GCC unroll 8
  for (int j = 0; j < frames; ++j) {
    int32_t p = in[j] * gain;
    acc[4 * j] += p;
    acc[4 * j + 1] += p;
    acc[4 * j + 2] += p;
    acc[4 * j + 3] += p;
  }
}

void AddStereoDoubled(int32_t* __restrict acc, const Sample* __restrict in, int frames, int channels,
                      int16_t gain) {
  // Two channels get a loop of their own: a constant stride is what lets
  // the compiler vectorise it.
  if (channels == 2) {
#pragma GCC unroll 8
    for (int j = 0; j < frames; ++j) {
      int32_t l = in[2 * j] * gain;
      int32_t r = in[2 * j + 1] * gain;
      acc[4 * j] += l;
      acc[4 * j + 1] += r;
      acc[4 * j + 2] += l;
      acc[4 * j + 3] += r;
    }
    return;
  }
  for (int j = 0; j < frames; ++j) {
    int32_t l = in[channels * j] * gain;
    int32_t r = in[channels * j + 1] * gain;
    acc[4 * j] += l;
    acc[4 * j + 1] += r;
    acc[4 * j + 2] += l;
    acc[4 * j + 3] += r;
  }
}

void Convert(int16_t* __restrict out, const int32_t* __restrict acc, int samples) {
#pragma GCC unroll 8
  for (int j = 0; j < samples; ++j) out[j] = Clip(acc[j]);
}

void ConvertWide(int16_t* __restrict out, const int64_t* __restrict wide, const int32_t* __restrict acc,
                 int samples) {
  for (int j = 0; j < samples; ++j) out[j] = ClipWide(wide[j] + acc[j]);
}

}  // namespace
