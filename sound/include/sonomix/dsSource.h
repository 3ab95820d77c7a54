#pragma once

#include "SonomixExport.h"

class cvRefPtr;

// A sound source delivers PCM frames on request in its own sample format.
// Frames interleave their channels; 8-bit samples are unsigned (silence 0x80),
// 16-bit samples signed little-endian (silence 0).  Every count is in frames.
//
// Sources are reference counted and destroyed by their last Release().
class SONOMIX_API dsSource {
 public:
  dsSource();

  virtual ~dsSource();
  virtual void IncRef();
  virtual void Release();
  virtual int Init(int frequency) = 0;
  virtual int Load(const char* path, int offset, int length) = 0;
  virtual int LoadMem(cvRefPtr* blob) = 0;
  virtual void Unload() = 0;
  virtual int AddSource(dsSource* source, int weight);
  virtual void Reset();
  // Writes exactly `frames` frames: sound first (counted by Wrote), silence
  // for the rest (counted by Zero).  m_nWritten >= m_nLength afterwards means
  // the sound has ended.
  virtual void WriteSamples(void* buffer, int frames, int loop) = 0;

  void SetFormat(int frequency, int bits, int channels, int length);
  void SetShouldCopy(int flag);
  void Wrote(int frames);
  void Zero(void* buffer, int frames);
  int PercentDone();

  int m_nFrequency;
  int m_nBits;
  int m_nChannels;
  int m_nLength;
  int m_nFrameBytes;
  int m_nRefCount;
  int m_bShouldCopy;
  int m_nWritten;
  int m_nZeroed;
};
