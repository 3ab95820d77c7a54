#include "crash/AltStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// The handler keeps its large tables in static storage; its own frames and
// the kernel's signal frame (with the AVX-512 state) fit well in this.
constexpr unsigned long kUsable = 64 * 1024;
}  // namespace

AltStack::AltStack() {
  stack_t current;
  // A thread that already has one (set up by a library) keeps it.
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  const unsigned long page = static_cast<unsigned long>(getpagesize());
  unsigned long usable = kUsable;
  const long minimum = sysconf(_SC_SIGSTKSZ);
  if (minimum > 0 && static_cast<unsigned long>(minimum) * 4 > usable)
    usable = static_cast<unsigned long>(minimum) * 4;
  usable = (usable + page - 1) / page * page;
  void* base =
      mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return;
  // A guard page below, so that a handler overrunning it faults instead of
  // writing into whatever lies there.
  mprotect(base, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(base) + page;
  stack.ss_size = usable;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(base, usable + page);
    return;
  }
  base_ = base;
  size_ = usable + page;
}

AltStack::~AltStack() {
  if (base_ == nullptr) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(base_, size_);
}
