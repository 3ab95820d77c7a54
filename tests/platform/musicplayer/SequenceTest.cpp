// The sequence a file becomes: tracks in beats, tempo map, notes paired with
// their releases, and the order the synthesizer hears them in.
#include <gtest/gtest.h>

#include <cstring>

#include "SequenceModel.h"
#include "platform/musicplayer/MusicPlayer.h"
#include "support/SmfWriter.h"

namespace {

// Owns one MusicSequence per test: the constructor creates it and the destructor disposes it, so
// each test starts fresh and can call Load more than once on the same sequence.
class Sequence {
 public:
  Sequence() { EXPECT_EQ(NewMusicSequence(&m_Seq), noErr); }
  ~Sequence() { DisposeMusicSequence(m_Seq); }
  OSStatus Load(const std::vector<uint8_t>& bytes) {
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes.data(), CFIndex(bytes.size()));
    OSStatus status = MusicSequenceLoadSMFData(m_Seq, data);
    CFRelease(data);
    return status;
  }
  UInt32 TrackCount() {
    // Starts at 99 so that a call which fails without writing the count cannot pass for zero
    // tracks.
    UInt32 n = 99;
    EXPECT_EQ(MusicSequenceGetTrackCount(m_Seq, &n), noErr);
    return n;
  }
  // data keeps the pointer the iterator returned and nothing is copied, so tests read it while the
  // Sequence is still alive.
  struct Ev {
    MusicTimeStamp time;
    MusicEventType type;
    const void* data;
    UInt32 size;
  };
  std::vector<Ev> Events(UInt32 index) {
    MusicTrack track;
    EXPECT_EQ(MusicSequenceGetIndTrack(m_Seq, index, &track), noErr);
    return Walk(track);
  }
  // Static so that the tempo track, which Events cannot reach, can be walked too; the loop stops
  // when the iterator reports an error or runs out of events, and the iterator is disposed either
  // way.
  static std::vector<Ev> Walk(MusicTrack track) {
    std::vector<Ev> out;
    MusicEventIterator it;
    EXPECT_EQ(NewMusicEventIterator(track, &it), noErr);
    Boolean has = false;
    while (MusicEventIteratorHasCurrentEvent(it, &has) == noErr && has) {
      Ev e;
      EXPECT_EQ(MusicEventIteratorGetEventInfo(it, &e.time, &e.type, &e.data, &e.size), noErr);
      out.push_back(e);
      MusicEventIteratorNextEvent(it);
    }
    DisposeMusicEventIterator(it);
    return out;
  }
  // Exposes the raw handle for API calls the wrapper does not cover, and lets tests reach the
  // performance list through operator->.
  MusicSequence operator*() { return m_Seq; }

 private:
  MusicSequence m_Seq = nullptr;
};

// Copies the payload instead of casting it, so the alignment of the data pointer does not matter.
MIDINoteMessage NoteOf(const Sequence::Ev& e) {
  MIDINoteMessage n;
  std::memcpy(&n, e.data, sizeof n);
  return n;
}

TEST(Sequence, TwoTrackMusicInBeatsWithItsTempo) {
  Sequence s;
  ASSERT_EQ(s.Load(TwoTrackFixture()), noErr);
  ASSERT_EQ(s.TrackCount(), 2u);

  auto a = s.Events(0);
  ASSERT_EQ(a.size(), 6u);  // the program change and five notes; the tempo went to the tempo track
  EXPECT_EQ(a[0].type, kMusicEventType_MIDIChannelMessage);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(a[i].type, kMusicEventType_MIDINoteMessage);
    // Notes start every two beats; for example i = 3 is the third note, at beat 4 with key 64.
    EXPECT_DOUBLE_EQ(a[i].time, 2.0 * (i - 1));
    EXPECT_FLOAT_EQ(NoteOf(a[i]).duration, 1.0f);
    EXPECT_EQ(NoteOf(a[i]).note, 60 + 2 * (i - 1));
    EXPECT_EQ(NoteOf(a[i]).velocity, 100);
  }
  auto b = s.Events(1);
  EXPECT_DOUBLE_EQ(b.back().time, 12.0);
  EXPECT_EQ(NoteOf(b.back()).channel, 1);

  MusicTrack tempo;
  ASSERT_EQ(MusicSequenceGetTempoTrack(*s, &tempo), noErr);
  auto t = Sequence::Walk(tempo);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].type, kMusicEventType_ExtendedTempo);
  // At 600 bpm a beat lasts 0.1 s, so beat 16, checked below, falls at 1.6 s.
  EXPECT_DOUBLE_EQ(static_cast<const ExtendedTempoEvent*>(t[0].data)->bpm, 600.0);

  Float64 seconds;
  MusicSequenceGetSecondsForBeats(*s, 16.0, &seconds);
  EXPECT_DOUBLE_EQ(seconds, 1.6);
}

TEST(Sequence, TempoChangesMapBeatsToSeconds) {
  // 120 bpm until beat 4, 60 bpm until beat 8, then 240 bpm for ever; the
  // changes sit in the second track, where format 1 allows them too.
  SmfTrackWriter a, b;
  a.Note(0, 0, 60, 960).EndOfTrack();
  // Each tempo event is 4 * 96 ticks, four beats at 96 per beat, after the previous one, so the
  // changes fall at beats 4 and 8; in SMF a tempo is microseconds per quarter note, so 1000000 is
  // 60 bpm and 250000 is 240 bpm.
  b.Tempo(4 * 96, 1000000).Tempo(4 * 96, 250000).EndOfTrack();
  Sequence s;
  ASSERT_EQ(s.Load(SmfFileBytes(1, 96, {a, b})), noErr);
  const struct {
    double beats, seconds;
  } points[] = {{0, 0}, {2, 1}, {4, 2}, {6, 4}, {8, 6}, {12, 7}, {1000, 6 + 992 * 0.25}};
  for (auto p : points) {
    Float64 sec;
    MusicTimeStamp beats;
    MusicSequenceGetSecondsForBeats(*s, p.beats, &sec);
    // Each point is checked in both directions, so the two conversions must invert each other
    // exactly.
    MusicSequenceGetBeatsForSeconds(*s, p.seconds, &beats);
    EXPECT_DOUBLE_EQ(sec, p.seconds) << p.beats;
    EXPECT_DOUBLE_EQ(beats, p.beats) << p.seconds;
  }
  EXPECT_EQ(s.Events(1).size(), 0u);  // only tempo: an empty track
}

TEST(Sequence, NotesPairWithTheirReleases) {
  SmfTrackWriter t;
  t.NoteOn(0, 0, 60)
      .NoteOn(0, 0, 60, 50)      // same key again: the first release ends the first note
      .NoteOff(48, 0, 60)        // beat 0.5
      .Event(48, {0x90, 60, 0})  // velocity 0 releases too: beat 1
      .NoteOff(0, 0, 61)         // releases nothing
      .NoteOn(0, 0, 62)
      .NoteOff(0, 0, 62)  // a note of no length
      .NoteOn(96, 3, 64)  // never released: lasts to the end of the track
      .EndOfTrack(192);
  Sequence s;
  ASSERT_EQ(s.Load(SmfFileBytes(0, 96, {t})), noErr);
  auto ev = s.Events(0);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_FLOAT_EQ(NoteOf(ev[0]).duration, 0.5f);
  EXPECT_EQ(NoteOf(ev[0]).velocity, 100);
  EXPECT_FLOAT_EQ(NoteOf(ev[1]).duration, 1.0f);
  EXPECT_EQ(NoteOf(ev[1]).velocity, 50);
  EXPECT_FLOAT_EQ(NoteOf(ev[2]).duration, 0.0f);
  EXPECT_DOUBLE_EQ(ev[3].time, 2.0);
  EXPECT_FLOAT_EQ(NoteOf(ev[3]).duration, 2.0f);
  EXPECT_EQ(NoteOf(ev[3]).channel, 3);

  // What the synthesizer hears: a note of no length is started before it is
  // released, and every note that starts is released.
  const auto& perf = (*s)->performance;
  // Counts starts minus releases for each channel and key; a count going negative means a release
  // came before its start, and a count left nonzero means a start that was never released.
  int balance[16][128] = {};
  for (const PerformedEvent& p : perf) {
    // The top nibble of the status picks note-on 0x90 or note-off 0x80, and the bottom nibble is
    // the channel.
    int type = p.status & 0xF0, ch = p.status & 0x0F;
    if (type == 0x90) ++balance[ch][p.data1];
    if (type == 0x80) {
      EXPECT_GE(--balance[ch][p.data1], 0) << "release before its start, key " << int(p.data1);
    }
  }
  for (auto& ch : balance)
    for (int n : ch) EXPECT_EQ(n, 0);
  // Performed events must never go back in time.
  for (size_t i = 1; i < perf.size(); ++i) EXPECT_LE(perf[i - 1].seconds, perf[i].seconds);
}

TEST(Sequence, RepeatedNoteIsReleasedBeforeItStartsAgain) {
  // Key 60 ends at beat 1 exactly when it starts again, in another track.
  SmfTrackWriter a, b;
  a.Note(0, 0, 60, 96).EndOfTrack();
  b.Program(96, 0, 12).NoteOn(0, 0, 60).NoteOff(96, 0, 60).EndOfTrack();
  Sequence s;
  ASSERT_EQ(s.Load(SmfFileBytes(1, 96, {b, a})), noErr);
  std::vector<int> atBeatOne;
  for (const PerformedEvent& p : (*s)->performance)
    if (p.seconds == 0.5) atBeatOne.push_back(p.status);
  // At that instant the release of key 60 from track a comes first, then the program change and
  // the new start from track b, even though b was loaded first.
  EXPECT_EQ(atBeatOne, (std::vector<int>{0x80, 0xC0, 0x90}));
}

TEST(Sequence, MetaAndSysExKeepTheirBytes) {
  SmfTrackWriter t;
  // The sysex event is F0, a length of 5, then five bytes ending in F7.
  t.Text(0, 0x01, "Hi").Event(96, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).EndOfTrack();
  Sequence s;
  ASSERT_EQ(s.Load(SmfFileBytes(0, 96, {t})), noErr);
  auto ev = s.Events(0);
  ASSERT_EQ(ev.size(), 2u);
  ASSERT_EQ(ev[0].type, kMusicEventType_Meta);
  auto* meta = static_cast<const MIDIMetaEvent*>(ev[0].data);
  EXPECT_EQ(meta->metaEventType, 0x01);
  ASSERT_EQ(meta->dataLength, 2u);
  EXPECT_EQ(std::memcmp(meta->data, "Hi", 2), 0);
  ASSERT_EQ(ev[1].type, kMusicEventType_MIDIRawData);
  auto* raw = static_cast<const MIDIRawData*>(ev[1].data);
  // Six bytes: the leading F0 put back in front of the five bytes read from the file.
  ASSERT_EQ(raw->length, 6u);
  EXPECT_EQ(raw->data[0], 0xF0);
  EXPECT_EQ(raw->data[5], 0xF7);
  EXPECT_DOUBLE_EQ(ev[1].time, 1.0);
  // The synthesizer gets the message without its framing bytes.
  ASSERT_EQ((*s)->performance.size(), 1u);
  // Four is the six stored bytes minus the leading F0 and the trailing F7.
  EXPECT_EQ((*s)->performance[0].sysexLength, 4u);
}

TEST(Sequence, IteratorStepsBackFromPastTheEnd) {
  Sequence s;
  ASSERT_EQ(s.Load(TwoTrackFixture()), noErr);
  MusicTrack track;
  ASSERT_EQ(MusicSequenceGetIndTrack(*s, 1, &track), noErr);
  MusicEventIterator it;
  ASSERT_EQ(NewMusicEventIterator(track, &it), noErr);
  MusicTimeStamp time = -1;
  // A new iterator stands on the first event, so stepping back reports the start of the track.
  EXPECT_EQ(MusicEventIteratorPreviousEvent(it), kMusicErr_StartOfTrack);
  // Seeking beyond the last event leaves the iterator past the end, where GetEventInfo fails but
  // PreviousEvent steps back onto the last event, at beat 12.
  ASSERT_EQ(MusicEventIteratorSeek(it, 1000000000.0), noErr);
  EXPECT_NE(MusicEventIteratorGetEventInfo(it, &time, nullptr, nullptr, nullptr), noErr);
  ASSERT_EQ(MusicEventIteratorPreviousEvent(it), noErr);
  ASSERT_EQ(MusicEventIteratorGetEventInfo(it, &time, nullptr, nullptr, nullptr), noErr);
  EXPECT_DOUBLE_EQ(time, 12.0);
  // A seek between events lands on the next one: 2.5 lands on the event at beat 3.
  ASSERT_EQ(MusicEventIteratorSeek(it, 2.5), noErr);
  ASSERT_EQ(MusicEventIteratorGetEventInfo(it, &time, nullptr, nullptr, nullptr), noErr);
  EXPECT_DOUBLE_EQ(time, 3.0);
  DisposeMusicEventIterator(it);

  MusicTrack none;
  // Only indices 0 and 1 exist in this two-track file.
  EXPECT_EQ(MusicSequenceGetIndTrack(*s, 2, &none), kMusicErr_TrackIndex);
}

TEST(Sequence, FailedLoadLeavesItEmpty) {
  Sequence s;
  ASSERT_EQ(s.Load(TwoTrackFixture()), noErr);
  std::vector<uint8_t> cut = TwoTrackFixture();
  // Dropping the last three bytes leaves the final chunk shorter than its declared length.
  cut.resize(cut.size() - 3);
  EXPECT_EQ(s.Load(cut), kMusicErr_InvalidFile);
  // A refused load must not keep the tracks or the performance from the earlier successful load.
  EXPECT_EQ(s.TrackCount(), 0u);
  EXPECT_TRUE((*s)->performance.empty());

  EXPECT_EQ(MusicSequenceLoadSMF(*s, "/nonexistent/music.mid"), kMusicErr_FileNotFound);
  // A folder is reported the same way as a missing path.
  EXPECT_EQ(MusicSequenceLoadSMF(*s, "/tmp"), kMusicErr_FileNotFound);
  EXPECT_EQ(MusicSequenceLoadSMF(*s, nullptr), kMusicErr_BadParameter);
  EXPECT_EQ(MusicSequenceLoadSMFData(*s, nullptr), kMusicErr_BadParameter);
}

TEST(DataObject, CopiesTheBytesAndRefusesBadLengths) {
  UInt8 bytes[3] = {1, 2, 3};
  CFDataRef d = CFDataCreate(kCFAllocatorDefault, bytes, 3);
  ASSERT_NE(d, nullptr);
  // Changing the source after creation must not reach the object, which holds its own copy of the
  // bytes.
  bytes[0] = 9;
  EXPECT_EQ(CFDataGetLength(d), 3);
  EXPECT_EQ(CFDataGetBytePtr(d)[0], 1);
  // One retain and one release leave a single reference, so the bytes are still readable; the
  // second release ends it.
  CFRetain(d);
  CFRelease(d);
  EXPECT_EQ(CFDataGetBytePtr(d)[2], 3);  // still held once
  CFRelease(d);
  // A negative length, or null bytes with a nonzero length, give no object, but null bytes with
  // length zero give an empty one.
  EXPECT_EQ(CFDataCreate(kCFAllocatorDefault, bytes, -1), nullptr);
  EXPECT_EQ(CFDataCreate(kCFAllocatorDefault, nullptr, 4), nullptr);
  CFDataRef empty = CFDataCreate(kCFAllocatorDefault, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CFDataGetLength(empty), 0);
  CFRelease(empty);
}

}  // namespace
