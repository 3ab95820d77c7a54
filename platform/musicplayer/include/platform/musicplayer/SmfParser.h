#pragma once

// Reader of Standard MIDI Files (formats 0 and 1) into tracks of raw events
// time-stamped in ticks.  It trusts no length in the file: every read is
// checked against the bytes given.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SmfEvent {
  enum Kind : uint8_t { kChannel, kMeta, kSysEx };
  uint64_t tick = 0;  // absolute, from the start of the track
  Kind kind = kChannel;
  uint8_t status = 0;  // channel messages: status with channel; meta: 0xFF; sysex: 0xF0 or 0xF7
  uint8_t data1 = 0;   // channel messages only
  uint8_t data2 = 0;
  uint8_t metaType = 0;
  std::vector<uint8_t> bytes;  // meta and sysex payload, as stored in the file
};

struct SmfTrack {
  std::vector<SmfEvent> events;  // file order; the end-of-track event is not among them
  uint64_t endTick = 0;          // time of the end-of-track event (or of the last event)
};

struct SmfFile {
  int format = 0;
  // Positive: ticks per quarter note.  Negative: SMPTE frames per second (-24,
  // -25, -29 for 29.97, -30) with `ticksPerFrame`.
  int division = 0;
  int ticksPerFrame = 0;
  std::vector<SmfTrack> tracks;
};

// Parses `size` bytes.  False for anything but a well-formed file of format 0
// (one track) or 1: truncated chunks, missing tracks, bad running status,
// lengths beyond the data, undefined status bytes.  Unknown chunks are
// skipped.  `out` is cleared first.
bool SmfParse(const uint8_t* data, size_t size, SmfFile& out);
