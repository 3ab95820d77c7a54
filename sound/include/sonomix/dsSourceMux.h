#pragma once

#include "SonomixExport.h"
#include "dsSource.h"

// Plays one of up to 16 sub-sources of one format; when looping, moves on to
// another each time the current one ends (weighted, avoiding an immediate
// repeat once there are three or more).
class SONOMIX_API dsSourceMux : public dsSource {
 public:
  enum { kMaxSources = 16 };

  dsSourceMux();
  ~dsSourceMux() override;

  int Init(int frequency) override;
  int Load(const char* path, int offset, int length) override;
  int LoadMem(cvRefPtr* blob) override;
  void Unload() override;
  int AddSource(dsSource* source, int weight) override;
  void Reset() override;
  void WriteSamples(void* buffer, int frames, int loop) override;

  void SelectSource();

  dsSource* m_pSources[kMaxSources];
  int m_nWeights[kMaxSources];
  int m_nTotalWeight;
  int m_nCount;
  int m_nCurrent;
};
