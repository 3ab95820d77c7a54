// The kernels for any processor the library is built for (SSE2 on x86-64).
#include "SonomixKernelLoops.h"

const sonomix_kernels::Table* sonomix_kernels::BaselineKernels() {
  static const Table set = {
      "baseline",     AddMono,          AddStereo, AddStereoPair, AddWide,
      AddMonoDoubled, AddStereoDoubled, Convert,   ConvertWide,
  };
  return &set;
}
