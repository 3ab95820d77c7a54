// The allocator's entry points, each calling the program's hook before
// glibc's allocator.  Visible, so that in a preloaded library they take the
// place of the C library's for the whole process.
#include "support/AllocationHook.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

#define EXPORTED __attribute__((visibility("default")))

EXPORTED void* malloc(size_t size) {
  OnAllocation();
  return __libc_malloc(size);
}

EXPORTED void* calloc(size_t count, size_t size) {
  OnAllocation();
  return __libc_calloc(count, size);
}

EXPORTED void* realloc(void* pointer, size_t size) {
  OnAllocation();
  return __libc_realloc(pointer, size);
}

EXPORTED void* memalign(size_t alignment, size_t size) {
  OnAllocation();
  return __libc_memalign(alignment, size);
}

EXPORTED void* aligned_alloc(size_t alignment, size_t size) {
  OnAllocation();
  return __libc_memalign(alignment, size);
}

EXPORTED int posix_memalign(void** out, size_t alignment, size_t size) {
  OnAllocation();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

EXPORTED void free(void* pointer) {
  if (pointer != nullptr) OnRelease();
  __libc_free(pointer);
}
}
