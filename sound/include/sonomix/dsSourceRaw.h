#pragma once

#include "SonomixExport.h"
#include "dsSource.h"

// A whole sound decoded once into plain PCM frames and played by copying.
class SONOMIX_API dsSourceRaw : public dsSource {
 public:
  // Empty: delivers only silence.
  dsSourceRaw();
  // Reads `source` once from its start for its whole length.  No reference
  // to `source` is kept.
  explicit dsSourceRaw(dsSource* source);
  ~dsSourceRaw() override;

  int Init(int frequency) override;
  int Load(const char* path, int offset, int length) override;
  int LoadMem(cvRefPtr* blob) override;
  void Unload() override;
  void WriteSamples(void* buffer, int frames, int loop) override;

  cvRefPtr* m_pMem;
};
