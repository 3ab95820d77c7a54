#pragma once

#include <atomic>

#include "SonomixExport.h"

class cvRefPtr;
class dsSource;

// The engine's one view of the mixer.  The slot order below is a contract
// with engines built against it: new operations go at the end, never between.
// Voices are named by handle; 0 never names a voice.
class SONOMIX_API dsWrapApi {
 public:
  virtual ~dsWrapApi();

  virtual void IncRef() = 0;
  virtual void Release() = 0;
  virtual unsigned int GetVersion() = 0;
  virtual const char* GetVersionString() = 0;
  virtual void SetWindow(void* window) = 0;
  virtual void SetFormat(int frequency, int bits, int channels) = 0;
  virtual void SetStreamCallback(void (*callback)(unsigned int handle)) = 0;
  virtual int Init() = 0;
  virtual void Shutdown() = 0;
  virtual dsSource* CreateWaveSource() = 0;
  virtual dsSource* CreateADPCMSource() = 0;
  virtual dsSource* CreateMuxSource() = 0;
  virtual unsigned int CreateBuffer(dsSource* source, int stream) = 0;
  virtual void FreeBuffer(unsigned int handle) = 0;
  virtual unsigned int CreateBufferAndSource(const char* path, int stream) = 0;
  virtual unsigned int CreateBufferAndSourceMem(cvRefPtr* blob, int stream) = 0;
  virtual int GetStatus(unsigned int handle) = 0;
  virtual void Play(unsigned int handle, int loop) = 0;
  virtual void Stop(unsigned int handle) = 0;
  virtual float GetMasterVolume() = 0;
  virtual void SetMasterVolume(float volume) = 0;
  virtual float GetVolume(unsigned int handle) = 0;
  virtual void SetVolume(unsigned int handle, float volume) = 0;
  virtual float GetRate(unsigned int handle) = 0;
  virtual void SetRate(unsigned int handle, float rate) = 0;
  virtual float GetPitch(unsigned int handle) = 0;
  virtual void SetPitch(unsigned int handle, float pitch) = 0;
  virtual float GetPan(unsigned int handle) = 0;
  virtual void SetPan(unsigned int handle, float pan) = 0;
};

// The next voice handle.  Shared by every mixer object over the library's
// life, so handles are never reused until it wraps.  Voices may be created on
// the engine's thread and, from the stream callback, on the audio thread at
// the same moment, so the counter is atomic; it keeps the size and layout of
// the plain int that engines built earlier expect under this name.
extern SONOMIX_API std::atomic<int> g_nNextHandle;
static_assert(sizeof(std::atomic<int>) == sizeof(int) && alignof(std::atomic<int>) == alignof(int),
              "g_nNextHandle must keep the layout of an int");
static_assert(std::atomic<int>::is_always_lock_free, "g_nNextHandle must be a plain word in memory");

// The library's entry point: the one mixer object, built on first use with
// its log ("dsWrapLog.txt") in `logFolder`, which is used as a plain prefix
// and so should end in a separator.  Balance every call with one Release().
extern "C" SONOMIX_API dsWrapApi* dsWrapGetApi(const char* logFolder);
