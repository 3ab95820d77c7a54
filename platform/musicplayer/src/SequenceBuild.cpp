// Turns a parsed file into a sequence: ticks become beats, tempo changes move
// to the tempo map, note-ons are paired with their note-offs, and the whole
// is flattened into the order the synthesizer is to hear it.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "SequenceModel.h"
#include "platform/musicplayer/SmfParser.h"

namespace {

// SMPTE-timed files carry no tempo: their seconds are laid on a fixed map of
// 120 beats per minute.
constexpr double kSmpteBeatsPerSecond = 2.0;

class TickClock {
 public:
  explicit TickClock(const SmfFile& file) {
    if (file.division > 0) {
      m_fTicksPerBeat = file.division;
    } else {
      double fps = file.division == -29 ? 29.97 : -file.division;
      m_fTicksPerBeat = fps * file.ticksPerFrame / kSmpteBeatsPerSecond;
    }
  }
  double Beats(uint64_t tick) const { return double(tick) / m_fTicksPerBeat; }

 private:
  double m_fTicksPerBeat;
};

bool IsTempo(const SmfEvent& ev) {
  return ev.kind == SmfEvent::kMeta && ev.metaType == 0x51 && ev.bytes.size() == 3 &&
         (ev.bytes[0] | ev.bytes[1] | ev.bytes[2]) != 0;
}

uint32_t TempoMicroseconds(const SmfEvent& ev) {
  return (uint32_t(ev.bytes[0]) << 16) | (uint32_t(ev.bytes[1]) << 8) | ev.bytes[2];
}

template <typename T>
std::vector<uint8_t> DataOf(const T& value) {
  std::vector<uint8_t> data(sizeof(T));
  std::memcpy(data.data(), &value, sizeof(T));
  return data;
}

std::vector<uint8_t> MetaData(const SmfEvent& ev) {
  std::vector<uint8_t> data(offsetof(MIDIMetaEvent, data) + ev.bytes.size());
  MIDIMetaEvent head = {};
  head.metaEventType = ev.metaType;
  head.dataLength = UInt32(ev.bytes.size());
  std::memcpy(data.data(), &head, offsetof(MIDIMetaEvent, data));
  if (!ev.bytes.empty())
    std::memcpy(data.data() + offsetof(MIDIMetaEvent, data), ev.bytes.data(), ev.bytes.size());
  return data;
}

std::vector<uint8_t> RawData(const SmfEvent& ev) {
  std::vector<uint8_t> bytes;
  if (ev.status == 0xF0) bytes.push_back(0xF0);
  bytes.insert(bytes.end(), ev.bytes.begin(), ev.bytes.end());
  std::vector<uint8_t> data(offsetof(MIDIRawData, data) + bytes.size());
  UInt32 length = UInt32(bytes.size());
  std::memcpy(data.data(), &length, sizeof length);
  if (!bytes.empty()) std::memcpy(data.data() + offsetof(MIDIRawData, data), bytes.data(), bytes.size());
  return data;
}

// Among events at the same moment: releases first, then controls, then new
// notes, so that a repeated note is not cut and a program change applies to
// the note it precedes.  A note of no length is released after it starts.
enum Order { kRelease = 0, kControl = 1, kStart = 2, kLateRelease = 3 };

struct Pending {
  PerformedEvent ev;
  int order;
  size_t seq;
};

// Tempo changes from every track, in time order, become the tempo map and
// the tempo track.  Only files timed in beats carry tempo.
void ReadTempoMap(const SmfFile& file, const TickClock& clock, TempoMap& tempo,
                  OpaqueMusicTrack& tempoTrack) {
  std::vector<const SmfEvent*> changes;
  for (const SmfTrack& t : file.tracks)
    for (const SmfEvent& ev : t.events)
      if (IsTempo(ev)) changes.push_back(&ev);
  std::stable_sort(changes.begin(), changes.end(),
                   [](const SmfEvent* a, const SmfEvent* b) { return a->tick < b->tick; });
  for (const SmfEvent* ev : changes) {
    double beat = clock.Beats(ev->tick);
    double spb = TempoMicroseconds(*ev) / 1e6;
    tempo.AddChange(beat, spb);
    tempoTrack.events.push_back(
        {beat, kMusicEventType_ExtendedTempo, DataOf(ExtendedTempoEvent{60.0 / spb})});
  }
}

// What the synthesizer is to hear, gathered track by track in the file's
// order and then flattened into the order it hears it.
class Performance {
 public:
  explicit Performance(const TempoMap& tempo) : m_Tempo(tempo) {}

  void Add(double beat, int order, UInt8 status, UInt8 d1, UInt8 d2, UInt32 off = 0, UInt32 len = 0) {
    m_Pending.push_back({{m_Tempo.SecondsForBeats(beat), status, d1, d2, off, len}, order, m_Pending.size()});
  }

  void Flatten(std::vector<PerformedEvent>& out) {
    std::sort(m_Pending.begin(), m_Pending.end(), [](const Pending& a, const Pending& b) {
      if (a.ev.seconds != b.ev.seconds) return a.ev.seconds < b.ev.seconds;
      if (a.order != b.order) return a.order < b.order;
      return a.seq < b.seq;
    });
    out.reserve(m_Pending.size());
    for (const Pending& p : m_Pending) out.push_back(p.ev);
  }

 private:
  const TempoMap& m_Tempo;
  std::vector<Pending> m_Pending;
};

// One track of the file: its events as the iterators hand them out, with
// each note-on paired with its note-off, and what it performs.
class TrackReader {
 public:
  TrackReader(const TickClock& clock, Performance& heard, std::vector<UInt8>& sysexBytes)
      : m_Clock(clock), m_Heard(heard), m_SysexBytes(sysexBytes) {}

  std::unique_ptr<OpaqueMusicTrack> Read(const SmfTrack& t) {
    m_pTrack = std::make_unique<OpaqueMusicTrack>();
    m_Open.clear();
    for (const SmfEvent& ev : t.events) {
      double beat = m_Clock.Beats(ev.tick);
      if (ev.kind == SmfEvent::kMeta) {
        if (ev.metaType == 0x51) continue;  // lives in the tempo map
        m_pTrack->events.push_back({beat, kMusicEventType_Meta, MetaData(ev)});
      } else if (ev.kind == SmfEvent::kSysEx) {
        SysEx(ev, beat);
      } else {
        Channel(ev, beat);
      }
    }
    // A note still held when its track ends lasts to the end of the track.
    for (auto& [key, notes] : m_Open)
      for (auto [index, startTick] : notes) CloseNote(index, startTick, std::max(startTick, t.endTick), 64);
    return std::move(m_pTrack);
  }

 private:
  void SysEx(const SmfEvent& ev, double beat) {
    m_pTrack->events.push_back({beat, kMusicEventType_MIDIRawData, RawData(ev)});
    if (ev.status != 0xF0) return;
    // The synthesizer takes the message without its framing bytes.
    size_t n = ev.bytes.size();
    if (n > 0 && ev.bytes[n - 1] == 0xF7) --n;
    UInt32 off = UInt32(m_SysexBytes.size());
    m_SysexBytes.insert(m_SysexBytes.end(), ev.bytes.begin(), ev.bytes.begin() + n);
    m_Heard.Add(beat, kControl, 0xF0, 0, 0, off, UInt32(n));
  }

  void Channel(const SmfEvent& ev, double beat) {
    UInt8 type = ev.status & 0xF0, channel = ev.status & 0x0F;
    int key = channel * 128 + ev.data1;
    if (type == 0x90 && ev.data2 > 0) {
      MIDINoteMessage note = {channel, ev.data1, ev.data2, 0, 0.0f};
      m_Open[key].push_back({m_pTrack->events.size(), ev.tick});
      m_pTrack->events.push_back({beat, kMusicEventType_MIDINoteMessage, DataOf(note)});
      m_Heard.Add(beat, kStart, ev.status, ev.data1, ev.data2);
    } else if (type == 0x80 || type == 0x90) {
      auto it = m_Open.find(key);
      if (it == m_Open.end() || it->second.empty()) return;  // releases nothing
      auto [index, startTick] = it->second.front();
      it->second.pop_front();
      CloseNote(index, startTick, ev.tick, type == 0x80 ? ev.data2 : 64);
    } else {
      MIDIChannelMessage msg = {ev.status, ev.data1, ev.data2, 0};
      m_pTrack->events.push_back({beat, kMusicEventType_MIDIChannelMessage, DataOf(msg)});
      m_Heard.Add(beat, kControl, ev.status, ev.data1, ev.data2);
    }
  }

  void CloseNote(size_t index, uint64_t startTick, uint64_t endTick, UInt8 releaseVelocity) {
    TrackEvent& te = m_pTrack->events[index];
    MIDINoteMessage note;
    std::memcpy(&note, te.data.data(), sizeof note);
    note.releaseVelocity = releaseVelocity;
    double start = m_Clock.Beats(startTick), end = m_Clock.Beats(endTick);
    note.duration = Float32(end - start);
    std::memcpy(te.data.data(), &note, sizeof note);
    m_Heard.Add(end, endTick == startTick ? kLateRelease : kRelease, UInt8(0x80 | note.channel), note.note,
                releaseVelocity);
  }

  const TickClock& m_Clock;
  Performance& m_Heard;
  std::vector<UInt8>& m_SysexBytes;
  std::unique_ptr<OpaqueMusicTrack> m_pTrack;
  // Open notes per channel and key, oldest first, as indices into the track.
  std::map<int, std::deque<std::pair<size_t, uint64_t>>> m_Open;
};

}  // namespace

void OpaqueMusicSequence::Build(const SmfFile& file) {
  Clear();
  TickClock clock(file);
  if (file.division > 0) ReadTempoMap(file, clock, tempo, tempoTrack);
  Performance heard(tempo);
  TrackReader reader(clock, heard, sysexBytes);
  for (const SmfTrack& t : file.tracks) tracks.push_back(reader.Read(t));
  heard.Flatten(performance);
}
