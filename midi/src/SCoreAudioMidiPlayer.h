#pragma once

// Plays one Standard MIDI File through the platform's music player, and
// decides for itself when the music has ended.
#include "platform/musicplayer/MusicPlayer.h"

class SCoreAudioMidiPlayer {
 public:
  SCoreAudioMidiPlayer();
  ~SCoreAudioMidiPlayer();

  int Init();
  int LoadFile(const char* path);
  int LoadMem(void* data, int size);
  bool Play();
  bool IsPlaying();
  bool Stop();
  void SetMasterVolume(float volume);
  void FindSequenceEnd();
  void Unload();
  void Shutdown();

  MusicPlayer m_MusicPlayer;
  MusicSequence m_Sequence;
  MusicTimeStamp m_SequenceEnd;
};

OSStatus GetOutputUnitFromGraph(AUGraph& graph, AudioUnit& unit);
