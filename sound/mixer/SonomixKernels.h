#pragma once

#include <cstdint>

// The mixer's hot loops.  `acc` holds interleaved (left, right) 32-bit
// accumulators; `in` a voice's signed 16-bit samples.  Products are 16 x 16
// bits (gain at most 256), so no single product exceeds 2^23 in magnitude.
namespace sonomix_kernels {

typedef int16_t __attribute__((may_alias)) Sample;

// 44100 Hz: one input frame per output frame.
void AddMono(int32_t* acc, const Sample* in, int frames, int16_t gain);
void AddStereo(int32_t* acc, const Sample* in, int frames, int16_t gain);
// More than two channels: the first two of each frame are left and right.
void AddWide(int32_t* acc, const Sample* in, int frames, int channels, int16_t gain);

// 22050 Hz: every input frame fills two output frames.
void AddMonoDoubled(int32_t* acc, const Sample* in, int frames, int16_t gain);
void AddStereoDoubled(int32_t* acc, const Sample* in, int frames, int channels, int16_t gain);

// Accumulator to output: arithmetic shift by 8, clipped to 16 bits.
void Convert(int16_t* out, const int32_t* acc, int samples);
// The same from a 64-bit sum of both accumulators (blocks with very many voices).
void ConvertWide(int16_t* out, const int64_t* wide, const int32_t* acc, int samples);

}  // namespace sonomix_kernels
