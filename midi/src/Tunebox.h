#pragma once

// The library's single object: keeps the volume and owns the player of the
// music that is loaded.
#include "SCoreAudioMidiPlayer.h"
#include "common/VersionString.h"
#include "tunebox/TuneboxApi.h"

class Tunebox : public TuneboxApi {
 public:
  Tunebox();
  ~Tunebox() override;

  void Release() override;
  unsigned int GetVersion() override;
  const char* GetVersionString() override;
  const char* GetPortList() override;
  const char* GetPort() override;
  void SetPort(const char* port) override;
  float GetVolume() override;
  void SetVolume(float volume) override;
  int LoadFile(const char* path) override;
  int LoadMem(void* data, int size) override;
  void Unload() override;
  bool Play() override;
  bool IsPlaying() override;
  bool Stop() override;

  int Init();

  // The player of the loaded music; null when none is loaded.
  const SCoreAudioMidiPlayer* Player() const { return m_pPlayer; }

 private:
  // In this order, after the interface's table (checked where the object is
  // built).
  float m_fVolume;
  unsigned int m_nVersion;
  SCoreAudioMidiPlayer* m_pPlayer;
};

// The one object, or null; set by TuneboxGetApi, cleared by the destructor.
extern Tunebox* g_Tunebox;
