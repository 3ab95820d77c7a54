#pragma once

#include <cstdio>

#include "SonomixExport.h"
#include "dsSource.h"

// Uncompressed integer PCM from a RIFF/WAVE item.  File mode (Load) keeps the
// file open and reads sample bytes from it on every request; memory mode
// (LoadMem) copies them out of a blob that the source keeps a reference to.
class SONOMIX_API dsSourceWave : public dsSource {
 public:
  dsSourceWave();
  ~dsSourceWave() override;

  int Init(int frequency) override;
  int Load(const char* path, int offset, int length) override;
  int LoadMem(cvRefPtr* blob) override;
  void Unload() override;
  void Reset() override;
  void WriteSamples(void* buffer, int frames, int loop) override;

  // Byte position: from the start of the file, or from m_pBegin; 0 when
  // nothing is loaded.
  int GetCurrentPos();

  // Header readers: 1 on success, 0 on failure; each advances the read
  // position past what it consumed and never past m_nLimit.
  int ReadTag(char* out);
  int ReadSwappedLong(int* out);
  int ReadSwappedWord(short* out);
  int Toss(int count);
  int GetChunkHeader();
  int TossChunk();
  int CheckTag(const char* tag);
  int LoadWave();

  cvRefPtr* m_pMem;
  unsigned char* m_pBegin;
  unsigned char* m_pCur;
  FILE* m_pFile;
  int m_nDataOffset;
  int m_nDataSize;
  int m_nLimit;
  char m_Tag[4];
  int m_nChunkSize;
  int m_nChunkPad;
  int m_nChunkSkip;
};
