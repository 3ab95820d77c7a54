// A sound server that goes away under a playing mixer, without a server:
// SDL's disk driver is the device, and the mixer's test seam makes it count
// as lost and refuses to open another until the "server" is back.  The real
// servers are in tests/desktop (OutageDesktopTest).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MixerTestSupport.h"
#include "SonomixDeviceWatch.h"

namespace {

const bool kDriverChosen = mixertest::UseAudioDriver("disk", nullptr, "20");

using Clock = std::chrono::steady_clock;
const int kBlockFrames = 4096;
const auto kBlock = std::chrono::nanoseconds(kBlockFrames * 1000000000LL / 44100);

template <typename Ready>
bool WaitFor(Ready ready, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct Report {
  unsigned int handle;
  Clock::time_point at;
};
std::mutex g_lock;
std::vector<Report> g_reports;

void OnStreamEnd(unsigned int handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back({handle, Clock::now()});
}

std::vector<Report> Reports() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_reports;
}

unsigned int NewVoice(Sonomix* mixer, const std::vector<int16_t>& samples, int stream) {
  auto* source = new mixertest::PatternSource(44100, 16, 1, samples);
  unsigned int handle = mixer->CreateBuffer(source, stream);
  source->Release();
  return handle;
}

// Each test leaves the seam as it found it, whatever fails.
class MixerOutage : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_DISKAUDIOFILE", dir_.File("device.raw").c_str(), 1);
    std::lock_guard<std::mutex> guard(g_lock);
    g_reports.clear();
  }
  void TearDown() override {
    sonomix_device::SimulateServerGone(false);
    sonomix_device::SetBeforeOpenHook(nullptr);
    if (mixer_ != nullptr) mixer_->Release();
  }
  void Open() {
    mixer_ = mixertest::NewMixer(dir_);
    mixer_->SetStreamCallback(OnStreamEnd);
    ASSERT_EQ(mixer_->Init(), 1);
  }
  void LoseServer() {
    sonomix_device::SimulateServerGone(true);
    ASSERT_TRUE(WaitFor([] { return sonomix_device::Lost(); })) << "the loss was never noticed";
  }

  mixertest::ScratchDir dir_;
  Sonomix* mixer_ = nullptr;
};

// Game time goes on while no device takes blocks: a stream voice ends and is
// reported no sooner than the device would have heard its end, a one-shot
// voice finishes, a loop goes on; the device comes back with the loop where
// it is, and the outage costs one line on standard error each way and not
// one line in the log.
TEST_F(MixerOutage, GameTimeGoesOnAndTheDeviceComesBack) {
  testing::internal::CaptureStderr();
  Open();
  const std::vector<int16_t> loop = mixertest::Ramp(1000, 1);
  unsigned int looping = NewVoice(mixer_, loop, 0);
  mixer_->Play(looping, 1);
  ASSERT_TRUE(WaitFor([&] { return mixertest::ReadFile(dir_.File("device.raw")).size() > 0; }));

  LoseServer();
  // Three blocks and a frame: its end is due in the fourth block.
  unsigned int stream = NewVoice(mixer_, mixertest::Ramp(3 * kBlockFrames + 1, 2), 1);
  unsigned int once = NewVoice(mixer_, mixertest::Ramp(2 * kBlockFrames, 3), 0);
  mixer_->GetLock();
  mixer_->Play(stream, 0);
  mixer_->Play(once, 0);
  const Clock::time_point played = Clock::now();
  mixer_->ReleaseLock();

  // The engine's thread keeps calling meanwhile, as a game does.
  ASSERT_TRUE(WaitFor([&] {
    mixer_->SetVolume(looping, 1.0f);
    return !Reports().empty();
  })) << "the stream voice's end was never reported";
  std::vector<Report> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].handle, stream);
  // Its fourth block is three blocks' time after the first at the device's
  // pace; one block is left for the stand-in being late (catching up).
  EXPECT_GE(reports[0].at - played, 2 * kBlock) << "the stand-in ran ahead of the device's pace";
  EXPECT_TRUE(WaitFor([&] { return mixer_->GetStatus(once) == 0; })) << "the one-shot voice never finished";
  EXPECT_EQ(mixer_->GetStatus(stream), 0);
  EXPECT_EQ(mixer_->GetStatus(looping), 2);
  EXPECT_TRUE(sonomix_device::Lost());
  mixer_->FreeBuffer(stream);
  mixer_->FreeBuffer(once);

  // The device opens afresh (the disk driver starts its file over) and plays
  // the loop from wherever it has got to.
  sonomix_device::SimulateServerGone(false);
  ASSERT_TRUE(WaitFor([] { return !sonomix_device::Lost(); })) << "the device never came back";
  const std::string file = dir_.File("device.raw");
  auto heardSomething = [&] {
    const std::string bytes = mixertest::ReadFile(file);
    return bytes.find_first_not_of('\0') != std::string::npos;
  };
  ASSERT_TRUE(WaitFor(heardSomething));
  // And the rest of that block.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mixer_->Release();
  mixer_ = nullptr;

  std::string bytes = mixertest::ReadFile(file);
  std::vector<int16_t> heard(bytes.size() / 2);
  memcpy(heard.data(), bytes.data(), heard.size() * 2);
  // The classic library's device plays silence while it waits, paused, for
  // game time to catch up with the open; the first block after that.
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  first -= first % (2 * kBlockFrames);
  ASSERT_GE(heard.size(), first + 2 * kBlockFrames);
  auto loopFrom = [&](size_t offset) {
    for (size_t i = 0; i < static_cast<size_t>(kBlockFrames); ++i) {
      int16_t expected = loop[(offset + i) % loop.size()];
      if (heard[first + 2 * i] != expected || heard[first + 2 * i + 1] != expected) return false;
    }
    return true;
  };
  size_t offset = 0;
  while (offset < loop.size() && !loopFrom(offset)) ++offset;
  EXPECT_LT(offset, loop.size()) << "the first block after the return is not the loop, sample for sample";

  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(mixertest::Count(err, "Sonomix"), 2u) << err;
  EXPECT_EQ(mixertest::Count(err, "Sonomix: the sound device is lost"), 1u) << err;
  EXPECT_EQ(mixertest::Count(err, "Sonomix: the sound device is back"), 1u) << err;

  // The log tells of one device, opened once and shut down once.
  const std::string log = mixertest::LogText(dir_);
  EXPECT_EQ(mixertest::Count(log, "Frequency: "), 1u) << log;
  EXPECT_EQ(mixertest::Count(log, "Initialization OK"), 1u) << log;
  EXPECT_EQ(mixertest::Count(log, "FAILED"), 0u) << log;
  EXPECT_EQ(mixertest::Count(log, "Shutdown OK"), 1u) << log;
  EXPECT_EQ(mixertest::Count(log, "lost"), 0u) << log;
}

std::atomic<bool> g_openEntered{false};
std::atomic<bool> g_openMayGoOn{false};

void SlowOpen() {
  g_openEntered.store(true);
  while (!g_openMayGoOn.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// An open that takes its time (a server that does not answer yet) happens
// on the mixer's own thread: every engine call returns while it is under
// way, instead of waiting for it.
TEST_F(MixerOutage, EngineCallsNeverWaitForAnOpen) {
  Open();
  unsigned int looping = NewVoice(mixer_, mixertest::Ramp(500, 4), 0);
  mixer_->Play(looping, 1);
  LoseServer();
  g_openEntered.store(false);
  g_openMayGoOn.store(false);
  sonomix_device::SetBeforeOpenHook(SlowOpen);
  sonomix_device::SimulateServerGone(false);
  ASSERT_TRUE(WaitFor([] { return g_openEntered.load(); }));

  // Had any of these waited for the open, they would wait for ever.
  unsigned int voice = NewVoice(mixer_, mixertest::Ramp(100, 5), 1);
  EXPECT_NE(voice, 0u);
  mixer_->Play(voice, 0);
  mixer_->SetVolume(looping, 0.5f);
  mixer_->SetMasterVolume(0.8f);
  EXPECT_EQ(mixer_->GetStatus(looping), 2);
  mixer_->Stop(voice);
  mixer_->FreeBuffer(voice);
  EXPECT_EQ(mixer_->Init(), 1);
  EXPECT_TRUE(sonomix_device::Lost());

  g_openMayGoOn.store(true);
  EXPECT_TRUE(WaitFor([] { return !sonomix_device::Lost(); }));
  EXPECT_EQ(mixer_->GetStatus(looping), 2);
}

// Shutdown while the device is gone ends the mixer's thread and frees the
// voices with the usual lines; a new device opens afterwards as at start.
TEST_F(MixerOutage, ShutdownDuringAnOutageIsClean) {
  Open();
  unsigned int looping = NewVoice(mixer_, mixertest::Ramp(500, 6), 0);
  mixer_->Play(looping, 1);
  LoseServer();
  mixer_->Shutdown();
  EXPECT_FALSE(mixer_->DeviceOpen());
  EXPECT_EQ(mixer_->GetStatus(looping), -2);
  const std::string log = mixertest::LogText(dir_);
  EXPECT_EQ(mixertest::Count(log, "Shutting down..."), 1u) << log;
  EXPECT_EQ(mixertest::Count(log, "Shutdown OK"), 1u) << log;

  sonomix_device::SimulateServerGone(false);
  ASSERT_EQ(mixer_->Init(), 1);
  unsigned int again = NewVoice(mixer_, mixertest::Ramp(500, 7), 0);
  mixer_->Play(again, 1);
  EXPECT_EQ(mixer_->GetStatus(again), 2);
  EXPECT_FALSE(sonomix_device::Lost());
}

}  // namespace
