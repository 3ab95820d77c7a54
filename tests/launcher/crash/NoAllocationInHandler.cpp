// Preloaded into the launcher by the crash tests: any allocation or release
// made while the thread runs on its alternate signal stack (that is, inside
// the crash handler) ends the process with status 86 and says so, so the
// test sees that status instead of the crash signal.
#include <signal.h>
#include <unistd.h>

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

void FailIfOnSignalStack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK)) {
    static const char kText[] = "allocation inside a signal handler\n";
    if (write(STDERR_FILENO, kText, sizeof kText - 1) < 0) _exit(87);
    _exit(86);
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  FailIfOnSignalStack();
  return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  FailIfOnSignalStack();
  return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* pointer, size_t size) {
  FailIfOnSignalStack();
  return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  FailIfOnSignalStack();
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
  FailIfOnSignalStack();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;
  *out = p;
  return 0;
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  FailIfOnSignalStack();
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void free(void* pointer) {
  if (pointer != nullptr) FailIfOnSignalStack();
  __libc_free(pointer);
}

}  // extern "C"
