#pragma once

// The music library's interface to the engine: one object that plays one
// Standard MIDI File at a time.  The slot order of the operations is part of
// the contract with the engine and must not change.
#include "tunebox/TuneboxExport.h"

class TUNEBOX_API TuneboxApi {
 public:
  virtual ~TuneboxApi() {}

  // Destroys the object for everyone who holds it: it is not reference counted.
  virtual void Release() = 0;

  virtual unsigned int GetVersion() = 0;
  virtual const char* GetVersionString() = 0;

  virtual const char* GetPortList() = 0;
  virtual const char* GetPort() = 0;
  virtual void SetPort(const char* port) = 0;

  virtual float GetVolume() = 0;
  virtual void SetVolume(float volume) = 0;

  // 1 when loaded, 0 on failure.  Loading does not start playback.
  virtual int LoadFile(const char* path) = 0;
  virtual int LoadMem(void* data, int size) = 0;
  virtual void Unload() = 0;

  virtual bool Play() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool Stop() = 0;
};

// The library's single object, created by the first call.
extern "C" TUNEBOX_API TuneboxApi* TuneboxGetApi();
