#pragma once

#include <cstdint>

// The mixer's hot loops.  `acc` holds interleaved (left, right) 32-bit
// accumulators; `in` a voice's signed 16-bit samples, at any address (a WAVE
// image in memory need not place them on even bytes).  Products are 16 x 16
// bits (gain at most 256), so no single product exceeds 2^23 in magnitude.
//
// The same loops are built for several vector widths; every set gives the
// same output to the bit, the wider ones only sooner.
namespace sonomix_kernels {

typedef int16_t __attribute__((may_alias, aligned(1))) Sample;

struct Table {
  const char* name;
  // 44100 Hz: one input frame per output frame.  More than two channels:
  // the first two of each frame are left and right.
  void (*addMono)(int32_t* acc, const Sample* in, int frames, int16_t gain);
  void (*addStereo)(int32_t* acc, const Sample* in, int frames, int16_t gain);
  // Two stereo voices at once, each with its own gain: the accumulators are
  // read and written once for both.  a x ga + b x gb is exact in 32 bits.
  void (*addStereoPair)(int32_t* acc, const Sample* a, const Sample* b, int frames, int16_t ga, int16_t gb);
  void (*addWide)(int32_t* acc, const Sample* in, int frames, int channels, int16_t gain);
  // 22050 Hz: every input frame fills two output frames.
  void (*addMonoDoubled)(int32_t* acc, const Sample* in, int frames, int16_t gain);
  void (*addStereoDoubled)(int32_t* acc, const Sample* in, int frames, int channels, int16_t gain);
  // Accumulator to output: arithmetic shift by 8, clipped to 16 bits; the
  // wide form from a 64-bit sum of both stores (blocks with very many voices).
  void (*convert)(int16_t* out, const int32_t* acc, int samples);
  void (*convertWide)(int16_t* out, const int64_t* wide, const int32_t* acc, int samples);
};

// The sets this build holds; null for one that was not built (the wide ones
// exist only for x86-64).
const Table* BaselineKernels();
const Table* Avx2Kernels();
const Table* Avx512Kernels();
// Whether this processor runs `set` (false for null).
bool ProcessorRuns(const Table* set);

// The set chosen once, when the library is loaded: the widest the processor
// runs, or the one SONOMIX_KERNELS names (baseline, avx2, avx512) when the
// processor runs that one.
const Table& ActiveKernels();

}  // namespace sonomix_kernels
