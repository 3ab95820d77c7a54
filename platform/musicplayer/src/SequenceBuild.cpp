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

}  // namespace

void OpaqueMusicSequence::Build(const SmfFile& file) {
  Clear();
  TickClock clock(file);

  if (file.division > 0) {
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

  std::vector<Pending> pending;
  auto perform = [&](double beat, int order, UInt8 status, UInt8 d1, UInt8 d2, UInt32 off = 0,
                     UInt32 len = 0) {
    pending.push_back({{tempo.SecondsForBeats(beat), status, d1, d2, off, len}, order, pending.size()});
  };

  for (const SmfTrack& t : file.tracks) {
    auto track = std::make_unique<OpaqueMusicTrack>();
    // Open notes per channel and key, oldest first, as indices into the track.
    std::map<int, std::deque<std::pair<size_t, uint64_t>>> open;

    auto closeNote = [&](size_t index, uint64_t startTick, uint64_t endTick, UInt8 releaseVelocity) {
      TrackEvent& te = track->events[index];
      MIDINoteMessage note;
      std::memcpy(&note, te.data.data(), sizeof note);
      note.releaseVelocity = releaseVelocity;
      double start = clock.Beats(startTick), end = clock.Beats(endTick);
      note.duration = Float32(end - start);
      std::memcpy(te.data.data(), &note, sizeof note);
      perform(end, endTick == startTick ? kLateRelease : kRelease, UInt8(0x80 | note.channel), note.note,
              releaseVelocity);
    };

    for (const SmfEvent& ev : t.events) {
      double beat = clock.Beats(ev.tick);
      if (ev.kind == SmfEvent::kMeta) {
        if (ev.metaType == 0x51) continue;  // lives in the tempo map
        track->events.push_back({beat, kMusicEventType_Meta, MetaData(ev)});
      } else if (ev.kind == SmfEvent::kSysEx) {
        track->events.push_back({beat, kMusicEventType_MIDIRawData, RawData(ev)});
        if (ev.status == 0xF0) {
          // The synthesizer takes the message without its framing bytes.
          size_t n = ev.bytes.size();
          if (n > 0 && ev.bytes[n - 1] == 0xF7) --n;
          UInt32 off = UInt32(sysexBytes.size());
          sysexBytes.insert(sysexBytes.end(), ev.bytes.begin(), ev.bytes.begin() + n);
          perform(beat, kControl, 0xF0, 0, 0, off, UInt32(n));
        }
      } else {
        UInt8 type = ev.status & 0xF0, channel = ev.status & 0x0F;
        int key = channel * 128 + ev.data1;
        if (type == 0x90 && ev.data2 > 0) {
          MIDINoteMessage note = {channel, ev.data1, ev.data2, 0, 0.0f};
          open[key].push_back({track->events.size(), ev.tick});
          track->events.push_back({beat, kMusicEventType_MIDINoteMessage, DataOf(note)});
          perform(beat, kStart, ev.status, ev.data1, ev.data2);
        } else if (type == 0x80 || type == 0x90) {
          auto it = open.find(key);
          if (it == open.end() || it->second.empty()) continue;  // releases nothing
          auto [index, startTick] = it->second.front();
          it->second.pop_front();
          closeNote(index, startTick, ev.tick, type == 0x80 ? ev.data2 : 64);
        } else {
          MIDIChannelMessage msg = {ev.status, ev.data1, ev.data2, 0};
          track->events.push_back({beat, kMusicEventType_MIDIChannelMessage, DataOf(msg)});
          perform(beat, kControl, ev.status, ev.data1, ev.data2);
        }
      }
    }
    // A note still held when its track ends lasts to the end of the track.
    for (auto& [key, notes] : open)
      for (auto [index, startTick] : notes) closeNote(index, startTick, std::max(startTick, t.endTick), 64);
    tracks.push_back(std::move(track));
  }

  std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
    if (a.ev.seconds != b.ev.seconds) return a.ev.seconds < b.ev.seconds;
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  });
  performance.reserve(pending.size());
  for (const Pending& p : pending) performance.push_back(p.ev);
}
