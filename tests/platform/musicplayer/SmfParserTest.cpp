/*
 * Builds byte images of Standard MIDI Files with the writer helpers and checks SmfParse on them:
 * which images it refuses, how running status, meta and sysex events are read, which liberties of
 * the format it accepts, and that packaged MIDI files parse while their proper prefixes are
 * refused. OneTrack wraps one track writer in a file image, and RawTrack places chosen bytes in a
 * track so that malformed event data can be fed in. Each case parses into its own SmfFile and
 * checks the boolean result or the fields it fills.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/musicplayer/SmfParser.h"
#include "support/FileText.h"
#include "support/MidiPackage.h"
#include "support/SmfWriter.h"

namespace {

std::vector<uint8_t> OneTrack(const SmfTrackWriter& t, int format = 0, int division = 96) {
  return SmfFileBytes(format, division, {t});
}

// RawTrack itself adds no end-of-track event, so the track holds exactly the listed bytes.
std::vector<uint8_t> RawTrack(std::initializer_list<uint8_t> body) {
  SmfTrackWriter t;
  t.Bytes(body);
  return OneTrack(t);
}

struct Refused {
  const char* name;
  std::vector<uint8_t> bytes;
};

TEST(SmfParser, RefusesTruncatedAndMalformedFiles) {
  std::vector<uint8_t> good = TwoTrackFixture();
  // The first 14 bytes are the MThd chunk: the tag, a four-byte length, then format, track count
  // and division in two bytes each.
  std::vector<uint8_t> header(good.begin(), good.begin() + 14);
  std::vector<uint8_t> badHeaderLen = good;
  // Byte 7 is the low byte of the header length, so 5 declares a header one byte shorter than the
  // six its fields need.
  badHeaderLen[7] = 5;
  std::vector<uint8_t> format2 = good;
  format2[9] = 2;
  std::vector<uint8_t> zeroDivision = good;
  zeroDivision[12] = zeroDivision[13] = 0;
  std::vector<uint8_t> badSmpte = good;
  // A negative high division byte selects SMPTE timing, and -23 is not one of the SMF frame rates
  // -24, -25, -29 and -30.
  badSmpte[12] = uint8_t(-23);
  // The last argument sets the declared track count: 2 are declared but only 1 is written.
  std::vector<uint8_t> missingTrack = SmfFileBytes(1, 96, {SmfTrackWriter().EndOfTrack()}, 2);
  std::vector<uint8_t> type0TwoTracks =
      SmfFileBytes(0, 96, {SmfTrackWriter().EndOfTrack(), SmfTrackWriter().EndOfTrack()});
  std::vector<uint8_t> hugeTrackCount = SmfFileBytes(1, 96, {SmfTrackWriter().EndOfTrack()}, 0xFFFF);

  // Each case either makes the parser reach past the bytes it has or breaks an SMF rule: a delta
  // uses at most four bytes, real-time and system common bytes may not appear in a track, and data
  // bytes stay below 0x80.
  const Refused cases[] = {
      {"empty", {}},
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}},
      {"header tag only", {'M', 'T', 'h', 'd'}},
      {"header without tracks", header},
      {"header too short", badHeaderLen},
      {"format 2", format2},
      {"division 0", zeroDivision},
      {"SMPTE rate that does not exist", badSmpte},
      {"fewer tracks than declared", missingTrack},
      {"format 0 with two tracks", type0TwoTracks},
      {"track count beyond the data", hugeTrackCount},
      {"chunk cut short", std::vector<uint8_t>(good.begin(), good.end() - 5)},
      {"data byte before any status", RawTrack({0x00, 0x40, 0x40})},
      {"delta of five bytes", RawTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x40, 0x40})},
      {"meta longer than its track", RawTrack({0x00, 0xFF, 0x01, 0x10, 'a'})},
      {"sysex longer than its track", RawTrack({0x00, 0xF0, 0x05, 0x7E, 0xF7})},
      {"real-time byte in a track", RawTrack({0x00, 0xF8})},
      {"system common byte in a track", RawTrack({0x00, 0xF2, 0x00, 0x00})},
      {"data byte with its top bit set", RawTrack({0x00, 0x90, 0x40, 0x80})},
      {"note cut after its key", RawTrack({0x00, 0x90, 0x40})},
      {"delta at the end of the track", RawTrack({0x00, 0x90, 0x40, 0x40, 0x81})},
  };
  for (const Refused& c : cases) {
    SmfFile out;
    // The output is prefilled with three tracks so each refusal is tried with stale content
    // present; only the result is checked.
    out.tracks.resize(3);
    EXPECT_FALSE(SmfParse(c.bytes.data(), c.bytes.size(), out)) << c.name;
  }
  SmfFile out;
  // A null pointer with a nonzero size is refused.
  EXPECT_FALSE(SmfParse(nullptr, 10, out));
}

TEST(SmfParser, ReadsRunningStatusMetaAndSysEx) {
  SmfTrackWriter t;
  // Ticks add up from the deltas: the meta event sits at tick 10 and the next note at 15, and
  // adding the deltas 0, 1, 1, 0 and the end-of-track's 20 gives an endTick of 37.
  t.Event(0, {0x90, 60, 100})
      .Event(10, {62, 100})  // running status
      .Text(0, 0x03, "Lead")
      .Event(5, {64, 90})  // running status survives the meta event
      .Event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .Event(1, {0xC2, 5})
      .Event(1, {7})  // one data byte runs too
      .Event(0, {0xE1, 0x00, 0x40})
      .EndOfTrack(20)
      .Event(0, {0x90, 1, 1});  // past the end: not part of the track
  SmfFile f;
  std::vector<uint8_t> bytes = OneTrack(t);
  ASSERT_TRUE(SmfParse(bytes.data(), bytes.size(), f));
  ASSERT_EQ(f.tracks.size(), 1u);
  const auto& ev = f.tracks[0].events;
  // Eight events: the end-of-track event is not stored, and the note written after it is ignored.
  ASSERT_EQ(ev.size(), 8u);
  EXPECT_EQ(ev[1].status, 0x90);
  EXPECT_EQ(ev[1].data1, 62);
  EXPECT_EQ(ev[1].tick, 10u);
  EXPECT_EQ(ev[2].kind, SmfEvent::kMeta);
  EXPECT_EQ(ev[2].metaType, 0x03);
  EXPECT_EQ(std::string(ev[2].bytes.begin(), ev[2].bytes.end()), "Lead");
  EXPECT_EQ(ev[3].data1, 64);
  EXPECT_EQ(ev[3].tick, 15u);
  EXPECT_EQ(ev[4].kind, SmfEvent::kSysEx);
  // The stored sysex bytes keep the closing F7 but drop the length that came before them.
  EXPECT_EQ(ev[4].bytes, (std::vector<uint8_t>{0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(ev[6].status, 0xC2);
  EXPECT_EQ(ev[6].data1, 7);
  EXPECT_EQ(ev[7].status, 0xE1);
  EXPECT_EQ(ev[7].data2, 0x40);
  EXPECT_EQ(f.tracks[0].endTick, 37u);
}

TEST(SmfParser, AcceptsWhatTheFormatAllows) {
  // Alien chunks between tracks are skipped; a track may lack its
  // end-of-track event; a header may be longer than six bytes; SMPTE timing.
  std::vector<uint8_t> alien = SmfFileBytes(1, 96, {SmfTrackWriter().Note(0, 0, 60, 10)}, 1);
  // Inserting at byte 14 puts the unknown chunk right after the header, before the first track;
  // its length of 2 covers its two bytes.
  alien.insert(alien.begin() + 14, {'X', 'T', 'R', 'A', 0, 0, 0, 2, 1, 2});
  std::vector<uint8_t> longHeader = SmfFileBytes(0, 96, {SmfTrackWriter().Note(0, 0, 60, 10).EndOfTrack()});
  // Header length 8, with two padding bytes inserted after the six standard ones.
  longHeader[7] = 8;
  longHeader.insert(longHeader.begin() + 14, {0, 0});
  std::vector<uint8_t> smpte =
      SmfFileBytes(0, (uint8_t(-25) << 8) | 40, {SmfTrackWriter().Note(0, 0, 60, 10)});
  // A format 1 file with no tracks at all is accepted, giving zero tracks.
  std::vector<uint8_t> noTracks = SmfFileBytes(1, 96, {});

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t tracks;
    size_t events;
  } cases[] = {
      {"alien chunk", alien, 1, 2},
      {"long header", longHeader, 1, 2},
      {"SMPTE timing", smpte, 1, 2},
      {"no tracks", noTracks, 0, 0},
  };
  for (const Case& c : cases) {
    SmfFile f;
    ASSERT_TRUE(SmfParse(c.bytes.data(), c.bytes.size(), f)) << c.name;
    ASSERT_EQ(f.tracks.size(), c.tracks) << c.name;
    if (c.tracks) {
      EXPECT_EQ(f.tracks[0].events.size(), c.events) << c.name;
    }
  }
  SmfFile f;
  ASSERT_TRUE(SmfParse(smpte.data(), smpte.size(), f));
  EXPECT_EQ(f.division, -25);
  EXPECT_EQ(f.ticksPerFrame, 40);
}

TEST(SmfParser, ReadsTheRealFilesOfADebianPackage) {
  int found = 0;
  for (int n = 0; n < 10; ++n) {
    // Only readable files among the ten candidates are tried, and the test skips when none is
    // found.
    if (access(testsupport::PackagedMidiFile(n).c_str(), R_OK) != 0) continue;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(testsupport::PackagedMidiFile(n));
    ++found;
    SmfFile f;
    ASSERT_TRUE(SmfParse(bytes.data(), bytes.size(), f)) << testsupport::PackagedMidiFile(n);
    EXPECT_GT(f.tracks.size(), 1u);
    size_t events = 0;
    for (const SmfTrack& t : f.tracks) events += t.events.size();
    EXPECT_GT(events, 1000u) << testsupport::PackagedMidiFile(n);
    // Every proper prefix of a real file is refused, never read past its end.
    for (size_t cut : {bytes.size() / 3, bytes.size() - 1}) EXPECT_FALSE(SmfParse(bytes.data(), cut, f));
  }
  if (found == 0) GTEST_SKIP() << "package " << testsupport::kMidiPackage << " is not installed";
}

}  // namespace
