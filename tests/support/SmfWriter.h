#pragma once

// Builds Standard MIDI Files byte by byte, so that every fixture states its
// tempo and event times in the test that uses it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

class SmfTrackWriter {
 public:
  SmfTrackWriter& Delta(uint32_t ticks) {
    uint8_t buf[4];
    int n = 0;
    buf[n++] = ticks & 0x7F;
    while (ticks >>= 7) buf[n++] = 0x80 | (ticks & 0x7F);
    while (n) m_Bytes.push_back(buf[--n]);
    return *this;
  }
  SmfTrackWriter& Bytes(std::initializer_list<uint8_t> bytes) {
    m_Bytes.insert(m_Bytes.end(), bytes);
    return *this;
  }
  SmfTrackWriter& Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    return Delta(delta).Bytes(bytes);
  }
  SmfTrackWriter& Tempo(uint32_t delta, uint32_t usPerBeat) {
    return Event(delta,
                 {0xFF, 0x51, 0x03, uint8_t(usPerBeat >> 16), uint8_t(usPerBeat >> 8), uint8_t(usPerBeat)});
  }
  SmfTrackWriter& Program(uint32_t delta, int ch, int program) {
    return Event(delta, {uint8_t(0xC0 | ch), uint8_t(program)});
  }
  SmfTrackWriter& NoteOn(uint32_t delta, int ch, int key, int vel = 100) {
    return Event(delta, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)});
  }
  SmfTrackWriter& NoteOff(uint32_t delta, int ch, int key) {
    return Event(delta, {uint8_t(0x80 | ch), uint8_t(key), 0});
  }
  SmfTrackWriter& Text(uint32_t delta, uint8_t type, const std::string& text) {
    Delta(delta).Bytes({0xFF, type});
    Delta(uint32_t(text.size()));
    m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
    return *this;
  }
  // A whole note: on now, off `length` ticks later.
  SmfTrackWriter& Note(uint32_t delta, int ch, int key, uint32_t length, int vel = 100) {
    return NoteOn(delta, ch, key, vel).NoteOff(length, ch, key);
  }
  SmfTrackWriter& EndOfTrack(uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }

  const std::vector<uint8_t>& Body() const { return m_Bytes; }

 private:
  std::vector<uint8_t> m_Bytes;
};

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline std::vector<uint8_t> SmfFileBytes(int format, int division, const std::vector<SmfTrackWriter>& tracks,
                                         int declaredTracks = -1) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
  PutU32(out, 6);
  int n = declaredTracks >= 0 ? declaredTracks : int(tracks.size());
  for (int v : {format, n, division}) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  }
  for (const SmfTrackWriter& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutU32(out, uint32_t(t.Body().size()));
    out.insert(out.end(), t.Body().begin(), t.Body().end());
  }
  return out;
}

// The reference music: 600 beats a minute, 96 ticks a beat; the first track's
// last event (a note) starts at beat 8, the second's at beat 12, so the music
// counts as finished after beat 16, 1.6 seconds in.
inline std::vector<uint8_t> TwoTrackFixture() {
  SmfTrackWriter a, b;
  a.Tempo(0, 100000).Program(0, 0, 0);
  for (int beat = 0; beat <= 8; beat += 2) a.Note(beat == 0 ? 0 : 96, 0, 60 + beat, 96);
  a.EndOfTrack(96);
  b.Program(0, 1, 40);
  for (int beat = 0; beat <= 12; ++beat) b.Note(beat == 0 ? 0 : 48, 1, 72, 48);
  b.EndOfTrack(0);
  return SmfFileBytes(1, 96, {a, b});
}
