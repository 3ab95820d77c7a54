// The kernels for 256-bit vectors.  The build compiles this file alone with
// AVX2 enabled on x86-64 (sound/CMakeLists.txt); elsewhere it holds nothing.
#if defined(__AVX2__)
#include <immintrin.h>

#include "SonomixKernelLoops.h"

namespace {

// Voices are read one after another, each for one slice of the block, and
// with many of them the sounds lie far outside the caches.  The processor's
// own prefetcher follows few of so many short runs; asking for the bytes of
// the voice's next slice (512 stereo frames) while reading this one keeps
// the reads streaming.
const int kPrefetchBytes = 2048;

void Prefetch(const Sample* at) {
  // Past the sound's end it only fetches a neighbour's bytes: a prefetch never faults.
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(at) + kPrefetchBytes), _MM_HINT_T0);
}

// The common 44100 Hz voices by hand: a sample sign-extended to 32 bits,
// multiplied by a gain whose upper half is 0, is exactly what one
// multiply-add of 16-bit pairs gives, in one instruction instead of the
// compiler's four.
void AddStereoAvx2(int32_t* __restrict acc, const Sample* __restrict in, int frames, int16_t gain) {
  const __m256i g = _mm256_set1_epi32(static_cast<uint16_t>(gain));
  const int samples = 2 * frames;
  int j = 0;
  for (; j + 16 <= samples; j += 16) {
    Prefetch(in + j);
    __m256i s0 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j)));
    __m256i s1 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 8)));
    __m256i* a = reinterpret_cast<__m256i*>(acc + j);
    _mm256_storeu_si256(a, _mm256_add_epi32(_mm256_loadu_si256(a), _mm256_madd_epi16(s0, g)));
    _mm256_storeu_si256(a + 1, _mm256_add_epi32(_mm256_loadu_si256(a + 1), _mm256_madd_epi16(s1, g)));
  }
  for (; j < samples; ++j) acc[j] += in[j] * gain;
}

void AddMonoAvx2(int32_t* __restrict acc, const Sample* __restrict in, int frames, int16_t gain) {
  const __m256i g = _mm256_set1_epi32(static_cast<uint16_t>(gain));
  int j = 0;
  for (; j + 8 <= frames; j += 8) {
    Prefetch(in + j);
    // Each sample twice, for left and right.
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    __m256i lo = _mm256_cvtepi16_epi32(_mm_unpacklo_epi16(s, s));
    __m256i hi = _mm256_cvtepi16_epi32(_mm_unpackhi_epi16(s, s));
    __m256i* a = reinterpret_cast<__m256i*>(acc + 2 * j);
    _mm256_storeu_si256(a, _mm256_add_epi32(_mm256_loadu_si256(a), _mm256_madd_epi16(lo, g)));
    _mm256_storeu_si256(a + 1, _mm256_add_epi32(_mm256_loadu_si256(a + 1), _mm256_madd_epi16(hi, g)));
  }
  for (; j < frames; ++j) {
    int32_t p = in[j] * gain;
    acc[2 * j] += p;
    acc[2 * j + 1] += p;
  }
}

// Two voices: their samples paired up as 16-bit (a, b) and multiplied by
// (ga, gb) in one multiply-add.  The in-lane unpacking pairs quadwords 0 and
// 2 of each operand first, so the quadwords are put in that order beforehand.
void AddStereoPairAvx2(int32_t* __restrict acc, const Sample* __restrict a, const Sample* __restrict b,
                       int frames, int16_t ga, int16_t gb) {
  const __m256i g = _mm256_set1_epi32(
      static_cast<int>(static_cast<uint16_t>(ga) | static_cast<uint32_t>(static_cast<uint16_t>(gb)) << 16));
  const int samples = 2 * frames;
  int j = 0;
  for (; j + 16 <= samples; j += 16) {
    Prefetch(a + j);
    Prefetch(b + j);
    __m256i x = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j)), 0xd8);
    __m256i y = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j)), 0xd8);
    __m256i* s = reinterpret_cast<__m256i*>(acc + j);
    _mm256_storeu_si256(
        s, _mm256_add_epi32(_mm256_loadu_si256(s), _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), g)));
    _mm256_storeu_si256(s + 1, _mm256_add_epi32(_mm256_loadu_si256(s + 1),
                                                _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), g)));
  }
  for (; j < samples; ++j) acc[j] += a[j] * ga + b[j] * gb;
}

}  // namespace

const sonomix_kernels::Table* sonomix_kernels::Avx2Kernels() {
  static const Table set = {
      "avx2",         AddMonoAvx2,      AddStereoAvx2, AddStereoPairAvx2, AddWide,
      AddMonoDoubled, AddStereoDoubled, Convert,       ConvertWide,
  };
  return &set;
}
#else
#include "SonomixKernels.h"

const sonomix_kernels::Table* sonomix_kernels::Avx2Kernels() {
  return nullptr;
}
#endif
