// The kernels for any processor the library is built for (SSE2 on x86-64).
#define KERNEL_SET_NAME "baseline"
#include "SonomixKernelLoops.h"

const sonomix_kernels::Table* sonomix_kernels::BaselineKernels() {
  return &kLoops;
}
