#pragma once

#include "sonomix/dsSource.h"

namespace testsupport {

// The loading half of a sound source, done as a test double needs it: Init
// succeeds, loading from a file or memory is refused, and WriteSamples writes
// silence.  Doubles derive from it and give it the sound they need.
class StubSource : public dsSource {
 public:
  int Init(int) override { return 1; }
  int Load(const char*, int, int) override { return 0; }
  int LoadMem(cvRefPtr*) override { return 0; }
  void Unload() override {}
  void WriteSamples(void* buffer, int frames, int) override { Zero(buffer, frames); }
};

}  // namespace testsupport
