#pragma once

// The objects behind the sequence, track and graph handles.
#include <memory>
#include <vector>

#include "GraphModel.h"
#include "TempoMap.h"
#include "platform/musicplayer/MusicPlayer.h"

struct SmfFile;

struct TrackEvent {
  MusicTimeStamp time;
  MusicEventType type;
  // The event's data in the layout MusicEventIteratorGetEventInfo hands out.
  std::vector<uint8_t> data;
};

struct OpaqueMusicTrack {
  std::vector<TrackEvent> events;  // in time order
};

// One thing for the synthesizer to do at a moment of the performance.
struct PerformedEvent {
  double seconds;
  UInt8 status;  // channel message status, or 0xF0 for a system-exclusive message
  UInt8 data1;
  UInt8 data2;
  UInt32 sysexOffset;  // into OpaqueMusicSequence::sysexBytes, F0 and F7 left out
  UInt32 sysexLength;
};

struct OpaqueMusicSequence {
  std::vector<std::unique_ptr<OpaqueMusicTrack>> tracks;
  OpaqueMusicTrack tempoTrack;
  TempoMap tempo;
  OpaqueAUGraph graph;
  OpaqueMusicPlayer* player = nullptr;  // the player it is attached to, if any

  // The tracks flattened into the order the synthesizer hears them, built
  // once per load so that playback only walks an array.
  std::vector<PerformedEvent> performance;
  std::vector<UInt8> sysexBytes;

  OpaqueMusicSequence();
  void Clear() {
    tracks.clear();
    tempoTrack.events.clear();
    tempo = TempoMap();
    performance.clear();
    sysexBytes.clear();
  }
  // Replaces the contents with the parsed file.
  void Build(const SmfFile& file);
};
