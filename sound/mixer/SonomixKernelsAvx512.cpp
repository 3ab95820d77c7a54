// The kernels for 512-bit vectors.  The build compiles this file alone with
// AVX-512 (F, BW and VL) enabled on x86-64 (sound/CMakeLists.txt); elsewhere
// it holds nothing.
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
// GCC 12's header lets the compiler see an "undefined" vector it fills
// itself as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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

// As in the AVX2 set: sign-extended samples times a gain whose upper half
// is 0, one multiply-add of 16-bit pairs each.
void AddStereoAvx512(int32_t* __restrict acc, const Sample* __restrict in, int frames, int16_t gain) {
  const __m512i g = _mm512_set1_epi32(static_cast<uint16_t>(gain));
  const int samples = 2 * frames;
  int j = 0;
  for (; j + 32 <= samples; j += 32) {
    Prefetch(in + j);
    __m512i s0 = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j)));
    __m512i s1 = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j + 16)));
    int32_t* a = acc + j;
    _mm512_storeu_si512(a, _mm512_add_epi32(_mm512_loadu_si512(a), _mm512_madd_epi16(s0, g)));
    _mm512_storeu_si512(a + 16, _mm512_add_epi32(_mm512_loadu_si512(a + 16), _mm512_madd_epi16(s1, g)));
  }
  for (; j < samples; ++j) acc[j] += in[j] * gain;
}

void AddMonoAvx512(int32_t* __restrict acc, const Sample* __restrict in, int frames, int16_t gain) {
  const __m512i g = _mm512_set1_epi32(static_cast<uint16_t>(gain));
  int j = 0;
  for (; j + 16 <= frames; j += 16) {
    Prefetch(in + j);
    // Each sample twice, for left and right.
    __m256i s = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j)), 0xd8);
    __m512i lo = _mm512_cvtepi16_epi32(_mm256_unpacklo_epi16(s, s));
    __m512i hi = _mm512_cvtepi16_epi32(_mm256_unpackhi_epi16(s, s));
    int32_t* a = acc + 2 * j;
    _mm512_storeu_si512(a, _mm512_add_epi32(_mm512_loadu_si512(a), _mm512_madd_epi16(lo, g)));
    _mm512_storeu_si512(a + 16, _mm512_add_epi32(_mm512_loadu_si512(a + 16), _mm512_madd_epi16(hi, g)));
  }
  for (; j < frames; ++j) {
    int32_t p = in[j] * gain;
    acc[2 * j] += p;
    acc[2 * j + 1] += p;
  }
}

// As in the AVX2 set: the two voices' samples paired up in 16-bit (a, b)
// pairs, one multiply-add by (ga, gb), after putting the quadwords in the
// order the in-lane unpacking needs.
void AddStereoPairAvx512(int32_t* __restrict acc, const Sample* __restrict a, const Sample* __restrict b,
                         int frames, int16_t ga, int16_t gb) {
  const __m512i g = _mm512_set1_epi32(
      static_cast<int>(static_cast<uint16_t>(ga) | static_cast<uint32_t>(static_cast<uint16_t>(gb)) << 16));
  const __m512i order = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
  const int samples = 2 * frames;
  int j = 0;
  for (; j + 32 <= samples; j += 32) {
    Prefetch(a + j);
    Prefetch(b + j);
    __m512i x = _mm512_permutexvar_epi64(order, _mm512_loadu_si512(a + j));
    __m512i y = _mm512_permutexvar_epi64(order, _mm512_loadu_si512(b + j));
    int32_t* s = acc + j;
    _mm512_storeu_si512(
        s, _mm512_add_epi32(_mm512_loadu_si512(s), _mm512_madd_epi16(_mm512_unpacklo_epi16(x, y), g)));
    _mm512_storeu_si512(s + 16, _mm512_add_epi32(_mm512_loadu_si512(s + 16),
                                                 _mm512_madd_epi16(_mm512_unpackhi_epi16(x, y), g)));
  }
  for (; j < samples; ++j) acc[j] += a[j] * ga + b[j] * gb;
}

}  // namespace

const sonomix_kernels::Table* sonomix_kernels::Avx512Kernels() {
  static const Table set = {
      "avx512",       AddMonoAvx512,    AddStereoAvx512, AddStereoPairAvx512, AddWide,
      AddMonoDoubled, AddStereoDoubled, Convert,         ConvertWide,
  };
  return &set;
}
#else
#include "SonomixKernels.h"

const sonomix_kernels::Table* sonomix_kernels::Avx512Kernels() {
  return nullptr;
}
#endif
