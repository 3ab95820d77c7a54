// Preloaded into the launcher by the crash tests: any allocation or release
// made while the thread runs on its alternate signal stack (that is, inside
// the crash handler) ends the process with status 86 and says so, so the
// test sees that status instead of the crash signal.
#include <signal.h>
#include <unistd.h>

#include "support/AllocationHook.h"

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

void OnAllocation() {
  FailIfOnSignalStack();
}

void OnRelease() {
  FailIfOnSignalStack();
}
