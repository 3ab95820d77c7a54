// The library's single object as the engine drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "../../support/NonRegularPaths.h"
#include "Tunebox.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "support/SmfWriter.h"

namespace {

// Each test drives the shared object from TuneboxGetApi(). SetUp loads and unloads once so the
// first player's volume message stays out of later captures, and TearDown releases whatever object
// exists so the next test starts from a fresh one.
class TuneboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pApi = TuneboxGetApi();
    // The first player builds the shared synthesizer; its load says it sets
    // the volume.  Keep that out of the output the tests compare.
    testing::internal::CaptureStdout();
    LoadFixture();
    m_pApi->Unload();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    // Guarded because a test may already have ended the object through Release() or delete.
    if (g_Tunebox) g_Tunebox->Release();
  }
  // Assumes the interface pointer points into a Tunebox; the tests rely on this to reach its
  // player.
  Tunebox& Object() { return *static_cast<Tunebox*>(m_pApi); }
  int LoadFixture() {
    std::vector<uint8_t> bytes = TwoTrackFixture();
    return m_pApi->LoadMem(bytes.data(), int(bytes.size()));
  }
  // Needs a loaded player, since the unit is found through the current sequence's graph.
  float UnitVolume() {
    AUGraph graph;
    AudioUnit unit = nullptr;
    AudioUnitParameterValue v = -1;
    EXPECT_EQ(MusicSequenceGetAUGraph(Object().Player()->Sequence(), &graph), noErr);
    EXPECT_EQ(GetOutputUnitFromGraph(graph, unit), noErr);
    EXPECT_EQ(AudioUnitGetParameter(unit, 14, 0, 0, &v), noErr);
    return v;
  }
  MusicTimeStamp PlayerTime() {
    MusicTimeStamp t = -1;
    EXPECT_EQ(MusicPlayerGetTime(Object().Player()->Player(), &t), noErr);
    return t;
  }
  TuneboxApi* m_pApi = nullptr;
};

// Release() through any holder ends the single object for all of them. The next TuneboxGetApi()
// builds a new one with volume 1.0 and no player.
TEST_F(TuneboxTest, EntryReturnsOneObjectUntilReleased) {
  EXPECT_EQ(TuneboxGetApi(), m_pApi);
  TuneboxApi* other = TuneboxGetApi();
  m_pApi->SetVolume(0.25f);
  ASSERT_EQ(LoadFixture(), 1);
  ASSERT_TRUE(m_pApi->Play());
  other->Release();  // ends it for every holder, music and all
  EXPECT_EQ(g_Tunebox, nullptr);
  m_pApi = TuneboxGetApi();
  EXPECT_EQ(m_pApi->GetVolume(), 1.0f);
  EXPECT_EQ(Object().Player(), nullptr);
  EXPECT_FALSE(m_pApi->IsPlaying());
}

TEST_F(TuneboxTest, VersionAndPort) {
  EXPECT_EQ(m_pApi->GetVersion(), 0x010001F0u);
  EXPECT_STREQ(m_pApi->GetVersionString(), "1.0.1 RELEASE");
  EXPECT_STREQ(m_pApi->GetPortList(), "Core Audio MIDI\n");
  EXPECT_STREQ(m_pApi->GetPort(), "Core Audio MIDI");
}

// NaN becomes 0, and the infinities clamp to the ends of the range like any other value outside
// it.
TEST_F(TuneboxTest, VolumeIsClampedToTheUnitRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in, out;
  } cases[] = {{-0.5f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}, {0.0f, 0.0f},
               {1.0f, 1.0f},  {-inf, 0.0f}, {inf, 1.0f},    {std::nanf(""), 0.0f}};
  for (auto c : cases) {
    m_pApi->SetVolume(c.in);
    EXPECT_EQ(m_pApi->GetVolume(), c.out) << c.in;
  }
}

// A volume set before a load is stored and then applied by the load. Once loaded, a new volume is
// clamped and applied at once: 3.0 becomes 1.0.
TEST_F(TuneboxTest, VolumeReachesTheMusicBeforeAndAfterALoad) {
  m_pApi->SetVolume(0.25f);
  testing::internal::CaptureStdout();
  ASSERT_EQ(LoadFixture(), 1);
  // Init's volume finds nothing loaded; the load then applies it once.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to set volume!\n");
  EXPECT_FLOAT_EQ(UnitVolume(), 0.25f);

  testing::internal::CaptureStdout();
  m_pApi->SetVolume(3.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to set volume!\n");
  EXPECT_FLOAT_EQ(UnitVolume(), 1.0f);

  m_pApi->Unload();
  testing::internal::CaptureStdout();
  m_pApi->SetVolume(0.5f);  // nothing loaded: stored only
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(LoadFixture(), 1);
  EXPECT_FLOAT_EQ(UnitVolume(), 0.5f);
}

// Any port name, or null, discards the player and its music but keeps the volume, and loading
// works again afterwards.
TEST_F(TuneboxTest, SetPortDiscardsTheMusic) {
  m_pApi->SetVolume(0.75f);
  ASSERT_EQ(LoadFixture(), 1);
  ASSERT_TRUE(m_pApi->Play());
  EXPECT_TRUE(m_pApi->IsPlaying());
  m_pApi->SetPort("any port at all");
  EXPECT_EQ(Object().Player(), nullptr);
  EXPECT_FALSE(m_pApi->IsPlaying());
  EXPECT_FALSE(m_pApi->Play());
  EXPECT_FALSE(m_pApi->Stop());
  m_pApi->SetPort(nullptr);
  EXPECT_EQ(m_pApi->GetVolume(), 0.75f);
  ASSERT_EQ(LoadFixture(), 1);
  EXPECT_TRUE(m_pApi->Play());
}

TEST_F(TuneboxTest, FailedLoadsLeaveTheObjectEmpty) {
  std::vector<uint8_t> bytes = TwoTrackFixture();
  std::vector<uint8_t> corrupt = bytes;
  corrupt[30] = 0xF4;  // an undefined status byte inside the first track
  m_pApi->SetVolume(0.5f);
  const struct {
    const char* name;
    std::function<int()> load;
  } cases[] = {
      {"missing file", [&] { return m_pApi->LoadFile("/nonexistent/dir/song.mid"); }},
      {"null path", [&] { return m_pApi->LoadFile(nullptr); }},
      {"directory", [&] { return m_pApi->LoadFile("/"); }},
      {"null data", [&] { return m_pApi->LoadMem(nullptr, 100); }},
      {"negative size", [&] { return m_pApi->LoadMem(bytes.data(), -5); }},
      {"no bytes", [&] { return m_pApi->LoadMem(bytes.data(), 0); }},
      {"truncated", [&] { return m_pApi->LoadMem(bytes.data(), int(bytes.size()) - 4); }},
      {"corrupt", [&] { return m_pApi->LoadMem(corrupt.data(), int(corrupt.size())); }},
  };
  // Reloads before each case so every failure must also discard working music. The stored volume
  // survives all of them.
  for (const auto& c : cases) {
    ASSERT_EQ(LoadFixture(), 1);
    EXPECT_EQ(c.load(), 0) << c.name;
    EXPECT_EQ(Object().Player(), nullptr) << c.name;
    EXPECT_FALSE(m_pApi->Play()) << c.name;
    EXPECT_FALSE(m_pApi->IsPlaying()) << c.name;
    EXPECT_EQ(m_pApi->GetVolume(), 0.5f) << c.name;
  }
}

// A path that names no regular file fails at once: a FIFO nobody writes to
// is never waited on, and a device or a folder is never read.
TEST_F(TuneboxTest, LoadFileRefusesWhatIsNotARegularFileAtOnce) {
  testsupport::ScratchFolder dir("tunebox");
  const std::vector<nonregular::Path> paths = nonregular::MakePaths(dir.path());
  ASSERT_FALSE(paths.empty());
  for (const nonregular::Path& p : paths) {
    ASSERT_EQ(LoadFixture(), 1);
    int loaded = -1;
    // Each path must return at once with 0 and leave no player behind.
    EXPECT_TRUE(
        nonregular::ReturnsWithoutBlocking([&] { loaded = m_pApi->LoadFile(p.path.c_str()); }, paths[0].path))
        << p.what;
    EXPECT_EQ(loaded, 0) << p.what;
    EXPECT_EQ(Object().Player(), nullptr) << p.what;
    EXPECT_FALSE(m_pApi->Play()) << p.what;
  }
}

TEST_F(TuneboxTest, ASecondLoadReplacesTheFirstWithoutStartingIt) {
  testsupport::ScratchFolder dir("tunebox");
  const std::string path = dir.File("second.mid");
  // Type 0 at 96 ticks a beat with one event at tick 0, so the end is 0 + 4 = 4.0; the last Note
  // argument adds nothing.
  ASSERT_TRUE(testsupport::WriteFile(path, SmfFileBytes(0, 96, {SmfTrackWriter().Note(0, 0, 48, 96 * 30)})));
  ASSERT_EQ(LoadFixture(), 1);
  ASSERT_TRUE(m_pApi->Play());
  const SCoreAudioMidiPlayer* first = Object().Player();
  ASSERT_EQ(m_pApi->LoadFile(path.c_str()), 1);
  // The file is removed right after the load, so everything needed was read during LoadFile.
  remove(path.c_str());
  EXPECT_NE(Object().Player(), nullptr);
  EXPECT_DOUBLE_EQ(Object().Player()->SequenceEnd(), 4.0);
  EXPECT_FALSE(m_pApi->IsPlaying());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // After 50 ms the clock still reads 0, so the replacing load did not start playback.
  EXPECT_EQ(PlayerTime(), 0.0);  // not started behind our back
  ASSERT_TRUE(m_pApi->Play());
  EXPECT_TRUE(m_pApi->IsPlaying());
  (void)first;
}

TEST_F(TuneboxTest, LoadMemKeepsNoReferenceToTheCallersBytes) {
  std::vector<uint8_t> fixture = TwoTrackFixture();
  auto* bytes = new uint8_t[fixture.size()];
  std::memcpy(bytes, fixture.data(), fixture.size());
  ASSERT_EQ(m_pApi->LoadMem(bytes, int(fixture.size())), 1);
  // The caller's bytes are overwritten and freed after the load. The end of 16 and the playback
  // that follows show the data was held apart from them.
  std::memset(bytes, 0xFF, fixture.size());
  delete[] bytes;  // AddressSanitizer reports any later read
  EXPECT_DOUBLE_EQ(Object().Player()->SequenceEnd(), 16.0);
  ASSERT_TRUE(m_pApi->Play());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (PlayerTime() < 2.0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(m_pApi->IsPlaying());
  EXPECT_TRUE(m_pApi->Stop());
  EXPECT_FALSE(m_pApi->IsPlaying());
}

TEST_F(TuneboxTest, DeletingThroughTheInterfaceEndsTheObjectToo) {
  ASSERT_EQ(LoadFixture(), 1);
  ASSERT_TRUE(m_pApi->Play());
  // Deleting through the interface ends the object just as Release() does, and TearDown then
  // releases the new one built below.
  delete m_pApi;
  EXPECT_EQ(g_Tunebox, nullptr);
  m_pApi = TuneboxGetApi();
  EXPECT_NE(g_Tunebox, nullptr);
}

}  // namespace
