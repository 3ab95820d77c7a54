// The player over the music-player layer: where the music ends, when it
// counts as playing, and the volume on the graph's output unit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SCoreAudioMidiPlayer.h"
#include "support/FileText.h"
#include "support/MidiPackage.h"
#include "support/ScratchFolder.h"
#include "support/SmfWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the platform player's beat clock directly, apart from the wrapper's own idea of playing.
// The value -1 makes a failed read stand out.
MusicTimeStamp TimeOf(SCoreAudioMidiPlayer& p) {
  MusicTimeStamp t = -1;
  EXPECT_EQ(MusicPlayerGetTime(p.Player(), &t), noErr);
  return t;
}

// Asks the platform player whether it runs. After the music's end this can differ from
// IsPlaying().
bool PlayerRuns(SCoreAudioMidiPlayer& p) {
  Boolean running = false;
  EXPECT_EQ(MusicPlayerIsPlaying(p.Player(), &running), noErr);
  return running;
}

// Polls until the clock is strictly past `beats`, or until 20 seconds have gone. Callers check the
// time afterwards, so a stalled clock fails the test instead of hanging it.
void WaitForTime(SCoreAudioMidiPlayer& p, MusicTimeStamp beats) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (TimeOf(p) <= beats && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Takes the vector by value so the bytes outlive the LoadMem call.
int LoadBytes(SCoreAudioMidiPlayer& p, std::vector<uint8_t> bytes) {
  return p.LoadMem(bytes.data(), int(bytes.size()));
}

class Player : public ::testing::Test {
 protected:
  // Init() returns 1 on success; without it every load fails, as PlayerWithoutInit shows.
  void SetUp() override { ASSERT_EQ(m_Player.Init(), 1); }
  SCoreAudioMidiPlayer m_Player;
};

// SequenceEnd() is the latest last event of any track plus four beats. For the fixture, max(8, 12)
// + 4 = 16. With no events at all it is 0, not 4. For type 0 at 480 ticks a beat it is 3 + 4, and
// the last Note argument, 4800, adds nothing.
TEST_F(Player, MusicEndsFourBeatsAfterTheLatestLastEvent) {
  SmfTrackWriter empty, metaOnly;
  empty.EndOfTrack(960);
  metaOnly.Tempo(0, 400000).EndOfTrack(96);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    MusicTimeStamp end;
  } cases[] = {
      {"tracks ending at beats 8 and 12", TwoTrackFixture(), 16.0},
      {"no tracks", SmfFileBytes(1, 96, {}), 0.0},
      {"only empty tracks", SmfFileBytes(1, 96, {empty, metaOnly}), 0.0},
      {"type 0",
       SmfFileBytes(0, 480, {SmfTrackWriter().Note(0, 0, 60, 480).Note(960, 9, 36, 4800).EndOfTrack()}),
       3.0 + 4.0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(LoadBytes(m_Player, c.bytes), 1) << c.name;
    EXPECT_DOUBLE_EQ(m_Player.SequenceEnd(), c.end) << c.name;
  }
}

// The clock is read just before and just after each IsPlaying() call, so every answer is bracketed
// by two times.
TEST_F(Player, IsPlayingUntilTheClockPassesTheEnd) {
  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);
  EXPECT_FALSE(m_Player.IsPlaying());  // loaded, not started
  auto started = Clock::now();
  ASSERT_TRUE(m_Player.Play());
  MusicTimeStamp last = 0.0;
  bool playing = true;
  while (playing && Clock::now() - started < std::chrono::seconds(20)) {
    MusicTimeStamp before = TimeOf(m_Player);
    playing = m_Player.IsPlaying();
    MusicTimeStamp after = TimeOf(m_Player);
    ASSERT_LE(last, before);  // the clock never runs back
    if (playing) {
      // A true answer came while the clock had not yet passed 16.
      ASSERT_LE(before, 16.0);
    } else {
      // The first false answer must come after the clock has passed 16; the two checks together
      // pin the switch to the end.
      EXPECT_GT(after, 16.0);
    }
    last = after;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ASSERT_FALSE(playing);
  // The clock cannot run ahead of the audio it renders: 16 beats at 600 a
  // minute take at least 1.6 seconds.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(1550));
  EXPECT_LT(last, 30.0);  // and it was seen to end soon after beat 16

  // The platform's player still runs, and its clock goes on past the end.
  EXPECT_TRUE(PlayerRuns(m_Player));
  // The platform clock keeps moving past 18 while IsPlaying() stays false, so the wrapper compares
  // time with the end rather than asking the platform.
  WaitForTime(m_Player, 18.0);
  EXPECT_GT(TimeOf(m_Player), 18.0);
  EXPECT_FALSE(m_Player.IsPlaying());
  EXPECT_TRUE(m_Player.Stop());
  EXPECT_FALSE(PlayerRuns(m_Player));
}

// A single end-of-track gives an end of 0, so any time above 0 is past it; the platform player
// still runs.
TEST_F(Player, MusicWithoutEventsEndsAsSoonAsTheClockMoves) {
  ASSERT_EQ(LoadBytes(m_Player, SmfFileBytes(1, 96, {SmfTrackWriter().EndOfTrack()})), 1);
  ASSERT_TRUE(m_Player.Play());
  WaitForTime(m_Player, 0.0);
  EXPECT_FALSE(m_Player.IsPlaying());
  EXPECT_TRUE(PlayerRuns(m_Player));
}

// Stop() freezes the clock, 100 ms later it still reads the same, and Play() resumes from the held
// time instead of from 0.
TEST_F(Player, StopHoldsTheTimeAndPlayGoesOnFromIt) {
  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);
  ASSERT_TRUE(m_Player.Play());
  WaitForTime(m_Player, 4.0);
  ASSERT_TRUE(m_Player.Stop());
  MusicTimeStamp held = TimeOf(m_Player);
  EXPECT_GT(held, 4.0);
  EXPECT_FALSE(m_Player.IsPlaying());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_DOUBLE_EQ(TimeOf(m_Player), held);
  ASSERT_TRUE(m_Player.Play());
  EXPECT_GE(TimeOf(m_Player), held);
  EXPECT_TRUE(m_Player.IsPlaying());
  WaitForTime(m_Player, held + 1.0);
  EXPECT_GT(TimeOf(m_Player), held + 1.0);
}

TEST_F(Player, FailedLoadsLeaveItReady) {
  std::vector<uint8_t> cut = TwoTrackFixture();
  cut.resize(20);
  // A good load comes first, so the failures below must also drop the music loaded before them.
  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);
  EXPECT_EQ(m_Player.LoadFile("/nonexistent/song.mid"), 0);
  // A failed LoadFile leaves no sequence and an end of 0.
  EXPECT_EQ(m_Player.Sequence(), nullptr);
  EXPECT_EQ(m_Player.SequenceEnd(), 0.0);
  EXPECT_EQ(LoadBytes(m_Player, cut), 0);
  EXPECT_EQ(m_Player.LoadMem(nullptr, 100), 0);
  EXPECT_EQ(m_Player.LoadMem(cut.data(), -1), 0);
  // The platform player survives every failed load, so the last good load needs no new Init().
  EXPECT_NE(m_Player.Player(), nullptr);
  EXPECT_FALSE(m_Player.Play());
  EXPECT_FALSE(m_Player.IsPlaying());
  EXPECT_FALSE(m_Player.Stop());
  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);  // and it still loads
}

// Without Init() even a valid file and valid bytes fail to load, and Play() and Stop() return
// false.
TEST(PlayerWithoutInit, LoadsFailAndNothingRuns) {
  SCoreAudioMidiPlayer p;
  std::vector<uint8_t> bytes = TwoTrackFixture();
  testsupport::ScratchFolder dir("midi-player");
  const std::string path = dir.File("noinit.mid");
  ASSERT_TRUE(testsupport::WriteFile(path, bytes));
  EXPECT_EQ(p.LoadFile(path.c_str()), 0);
  EXPECT_EQ(p.LoadMem(bytes.data(), int(bytes.size())), 0);
  EXPECT_FALSE(p.Play());
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_FALSE(p.Stop());
}

// Calling Unload() or Shutdown() a second time does nothing further. Shutdown() clears Player(),
// and Init() then works again.
TEST_F(Player, UnloadAndShutdownTwiceInARow) {
  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);
  ASSERT_TRUE(m_Player.Play());
  m_Player.Unload();
  m_Player.Unload();
  EXPECT_EQ(m_Player.Sequence(), nullptr);
  EXPECT_EQ(m_Player.SequenceEnd(), 0.0);
  EXPECT_FALSE(m_Player.IsPlaying());
  m_Player.Shutdown();
  m_Player.Shutdown();
  EXPECT_EQ(m_Player.Player(), nullptr);
  EXPECT_EQ(m_Player.Init(), 1);
}

// Opens the graph so its nodes have units that can be returned.
AudioUnit OutputUnitOf(SCoreAudioMidiPlayer& p) {
  AUGraph graph;
  AudioUnit unit = nullptr;
  EXPECT_EQ(MusicSequenceGetAUGraph(p.Sequence(), &graph), noErr);
  EXPECT_EQ(AUGraphOpen(graph), noErr);
  EXPECT_EQ(GetOutputUnitFromGraph(graph, unit), noErr);
  return unit;
}

// With nothing loaded, SetMasterVolume is silent and has no effect. Once loaded, it prints a line
// and sets parameter 14 of the output unit. A value the unit rejects is reported with its status.
TEST_F(Player, SetMasterVolumeSetsTheOutputUnitsGain) {
  testing::internal::CaptureStdout();
  m_Player.SetMasterVolume(0.3f);  // nothing loaded: no effect, no message
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);
  testing::internal::CaptureStdout();
  m_Player.SetMasterVolume(0.3f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to set volume!\n");
  AudioUnitParameterValue v = -1;
  ASSERT_EQ(AudioUnitGetParameter(OutputUnitOf(m_Player), 14, 0, 0, &v), noErr);
  EXPECT_FLOAT_EQ(v, 0.3f);

  testing::internal::CaptureStdout();
  m_Player.SetMasterVolume(-1.0f);  // the unit refuses it and the player says so
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to set volume!\nAudioUnitSetProperty: -10878\n");
}

TEST_F(Player, GraphWithoutAnOutputNode) {
  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);
  AUGraph graph;
  ASSERT_EQ(MusicSequenceGetAUGraph(m_Player.Sequence(), &graph), noErr);
  UInt32 count = 0;
  ASSERT_EQ(AUGraphGetNodeCount(graph, &count), noErr);
  ASSERT_EQ(count, 2u);
  // Counts down so that removing a node never shifts the indices still to be visited.
  for (UInt32 i = count; i-- > 0;) {
    AUNode node;
    AudioComponentDescription d;
    ASSERT_EQ(AUGraphGetIndNode(graph, i, &node), noErr);
    ASSERT_EQ(AUGraphGetNodeInfo(graph, node, &d, nullptr), noErr);
    if (d.componentType == FourCC('a', 'u', 'n', 't')) {
      ASSERT_EQ(AUGraphRemoveNode(graph, node), noErr);
    }
  }
  AudioUnit unit = nullptr;
  // With no output node, the lookup returns -1, and SetMasterVolume prints that status under the
  // lookup's own name.
  EXPECT_EQ(GetOutputUnitFromGraph(graph, unit), -1);
  testing::internal::CaptureStdout();
  m_Player.SetMasterVolume(0.5f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to set volume!\nGetSynthFromGraph: -1\n");
}

// A second output node is added after the first. The lookup still returns the first, not the one
// added.
TEST_F(Player, TheFirstMatchingNodeWins) {
  ASSERT_EQ(LoadBytes(m_Player, TwoTrackFixture()), 1);
  AUGraph graph;
  ASSERT_EQ(MusicSequenceGetAUGraph(m_Player.Sequence(), &graph), noErr);
  AudioComponentDescription other = {FourCC('a', 'u', 'n', 't'), FourCC('o', 'u', 't', ' '), 0, 0, 0};
  AUNode second;
  ASSERT_EQ(AUGraphAddNode(graph, &other, &second), noErr);
  AudioUnit found = nullptr, secondUnit = nullptr;
  ASSERT_EQ(AUGraphOpen(graph), noErr);
  ASSERT_EQ(GetOutputUnitFromGraph(graph, found), noErr);
  ASSERT_EQ(AUGraphGetNodeInfo(graph, second, nullptr, &secondUnit), noErr);
  EXPECT_NE(found, secondUnit);
}

// The files are optional: missing ones are skipped, and the test is skipped only when none of them
// can be read.
TEST_F(Player, RealMusicFromADebianPackage) {
  int found = 0;
  for (int n : {0, 3, 6}) {
    std::string path = testsupport::PackagedMidiFile(n);
    if (access(path.c_str(), R_OK) != 0) continue;
    ++found;
    ASSERT_EQ(m_Player.LoadFile(path.c_str()), 1) << path;
    EXPECT_GT(m_Player.SequenceEnd(), 16.0) << path;
    ASSERT_TRUE(m_Player.Play());
    WaitForTime(m_Player, 0.5);
    EXPECT_TRUE(m_Player.IsPlaying());
    ASSERT_TRUE(m_Player.Stop());
  }
  if (found == 0) GTEST_SKIP() << "package " << testsupport::kMidiPackage << " is not installed";
}

}  // namespace
