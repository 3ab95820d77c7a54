// The kernels for 512-bit vectors.  The build compiles this file alone with
// AVX-512 (F, BW and VL) enabled on x86-64 (sound/CMakeLists.txt); elsewhere it
// holds nothing.
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
#define KERNEL_SET_NAME "avx512"
#include "SonomixKernelLoops.h"

const sonomix_kernels::Table* sonomix_kernels::Avx512Kernels() {
  return &kLoops;
}
#else
#include "SonomixKernels.h"

const sonomix_kernels::Table* sonomix_kernels::Avx512Kernels() {
  return nullptr;
}
#endif
