// The kernels for 256-bit vectors.  The build compiles this file alone with
// AVX2 enabled on x86-64 (sound/CMakeLists.txt); elsewhere it holds nothing.
#if defined(__AVX2__)
#define KERNEL_SET_NAME "avx2"
#include "SonomixKernelLoops.h"

const sonomix_kernels::Table* sonomix_kernels::Avx2Kernels() {
  return &kLoops;
}
#else
#include "SonomixKernels.h"

const sonomix_kernels::Table* sonomix_kernels::Avx2Kernels() {
  return nullptr;
}
#endif
