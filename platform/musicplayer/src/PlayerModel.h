#pragma once

// The object behind the player handle.
#include <cstddef>
#include <cstdint>

#include "platform/musicplayer/MusicPlayer.h"

// Everything but `sequence` is shared with the synthesizer's thread and
// guarded by the engine's lock.  `sequence` changes only while the player
// is stopped, under the same lock.
struct OpaqueMusicPlayer {
  MusicSequence sequence = nullptr;
  bool playing = false;
  double positionSeconds = 0.0;  // while stopped: where the music stands
  uint32_t anchorMs = 0;         // while playing: engine clock at the last start...
  double anchorSeconds = 0.0;    // ...and the music's position then
  size_t cursor = 0;             // next performed event to send
};

// The engine's clock turned into the player's position in seconds of music.
double PlayerSecondsAt(const OpaqueMusicPlayer& player, uint32_t nowMs);
