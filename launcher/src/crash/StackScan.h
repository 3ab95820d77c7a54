#pragma once

#include <cstddef>
#include <cstdint>

#include "crash/ProcessMaps.h"

// The crashing thread's frames, newest first: the instruction pointer, then
// the return addresses found on its stack.
//
// Engines and system libraries are built without frame pointers, and a
// table-driven unwinder (libunwind, libgcc's) finds its tables through
// dl_iterate_phdr, which takes the loader's lock and so is not safe in a
// signal handler.  So the stack is read word by word from the stack pointer
// up to the end of its mapping (only memory /proc/self/maps says is
// readable), and a word counts as a return address when it points into
// executable code right after a call instruction.  That keeps the true
// frames; it may also keep a stale return address left in an unused slot,
// which a reader of the report learns to expect.
size_t ScanStack(const ProcessMaps& maps, uintptr_t pc, uintptr_t sp, uintptr_t* frames, size_t capacity);
