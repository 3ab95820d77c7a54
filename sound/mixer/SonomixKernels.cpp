// Which kernel set the mixer uses, chosen once when the library is loaded,
// so the audio thread only follows a pointer that never changes.
#include "SonomixKernels.h"

#include <cstdlib>
#include <cstring>

namespace sonomix_kernels {

bool ProcessorRuns(const Table* set) {
  if (set == nullptr) return false;
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (set == Avx512Kernels())
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  if (set == Avx2Kernels()) return __builtin_cpu_supports("avx2");
#endif
  return true;
}

namespace {

const Table* Choose() {
  // A named set (tests run the mixer once per set; benchmarks compare them)
  // that this processor runs; otherwise the widest one it runs.
  const Table* sets[] = {Avx512Kernels(), Avx2Kernels(), BaselineKernels()};
  const char* wanted = getenv("SONOMIX_KERNELS");
  if (wanted != nullptr)
    for (const Table* set : sets)
      if (set != nullptr && strcmp(set->name, wanted) == 0 && ProcessorRuns(set)) return set;
  for (const Table* set : sets)
    if (ProcessorRuns(set)) return set;
  return BaselineKernels();
}

const Table* const g_active = Choose();

}  // namespace

const Table& ActiveKernels() {
  // Null only if another initialiser at load time mixes before this file's.
  return g_active != nullptr ? *g_active : *Choose();
}

}  // namespace sonomix_kernels
