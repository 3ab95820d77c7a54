#pragma once

// For a test program (or a preloaded library) that watches allocations: it
// links the object library allocation_hook, whose malloc and kin (and so
// operator new, which calls malloc) call these two first, then glibc's own.
// The program defines both; they run on every thread, so they may not
// allocate.
extern "C" {
// Before every allocation.
void OnAllocation();
// Before a release of memory (never of a null pointer).
void OnRelease();
}
