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

  // Null until Init, and again after Shutdown.
  MusicPlayer Player() const { return m_MusicPlayer; }
  // Null when nothing is loaded.
  MusicSequence Sequence() const { return m_Sequence; }
  // The beat after which the loaded music counts as finished; 0 when nothing
  // is loaded.
  MusicTimeStamp SequenceEnd() const { return m_SequenceEnd; }

 private:
  // In this order (checked where the object is built).
  MusicPlayer m_MusicPlayer;
  MusicSequence m_Sequence;
  MusicTimeStamp m_SequenceEnd;
};

OSStatus GetOutputUnitFromGraph(AUGraph& graph, AudioUnit& unit);
