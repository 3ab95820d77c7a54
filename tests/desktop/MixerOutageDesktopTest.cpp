// The mixer on a real sound server that goes away under it, as a crash or a
// restart of the server does on a player's desktop: a looping tone and a
// spoken line of 3 s play through the library in this process, with nothing
// chosen for SDL, and the server stops for about two seconds (or for good).
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Signal.h"
#include "SoundServer.h"
#include "sonomix/dsWrapApi.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "support/Wave.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kRate = desktop::SoundServer::kRate;
const double kBlockSeconds = 4096.0 / kRate;  // the block the mixer asks for
const double kLoopTone = 441.0;               // 100 frames a period: a loop of whole periods is seamless
const double kLineSeconds = 3.0;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The spoken line starts on a block boundary: a one-frame cue ends in some
// block, and its report plays the line from the next one, so the line's
// report comes a fixed number of blocks of game time after the cue's.
std::mutex g_lock;
dsWrapApi* g_mixer = nullptr;
unsigned int g_cue = 0, g_line = 0;
Clock::time_point g_cueEnded, g_lineEnded;
bool g_lineDone = false;

void OnStreamEnd(unsigned int handle) {
  if (handle == g_cue) {
    g_mixer->Play(g_line, 0);
    std::lock_guard<std::mutex> guard(g_lock);
    g_cueEnded = Clock::now();
  } else if (handle == g_line) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_lineEnded = Clock::now();
    g_lineDone = true;
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MixerOutageOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_ = std::make_unique<desktop::SoundServer>(dir_.File("sound"));
    ASSERT_EQ(sound_->error(), "");
    // The server is found as a player's game finds it: SDL chooses.
    for (const auto& [name, value] : sound_->ClientEnvironment()) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    unsetenv("SDL_AUDIODRIVER");
    testing::internal::CaptureStderr();
    capturing_ = true;

    mixer_ = dsWrapGetApi(dir_.Prefix().c_str());
    ASSERT_NE(mixer_, nullptr);
    mixer_->SetStreamCallback(OnStreamEnd);
    ASSERT_EQ(mixer_->Init(), 1);
    loop_ = mixer_->CreateBufferAndSource(WriteTone("loop.wav", kLoopTone, 44 * 100, 8000).c_str(), 0);
    line_ = mixer_->CreateBufferAndSource(
        WriteTone("line.wav", 1000.0, int(kLineSeconds * kRate), 1000).c_str(), 1);
    cue_ = mixer_->CreateBufferAndSource(WriteTone("cue.wav", 1000.0, 1, 0).c_str(), 1);
    ASSERT_NE(loop_, 0u);
    ASSERT_NE(line_, 0u);
    ASSERT_NE(cue_, 0u);
    g_mixer = mixer_;
    g_cue = cue_;
    g_line = line_;
    mixer_->Play(loop_, 1);
    ASSERT_TRUE(desktop::WaitUntil([&] { return MixerStreamAtServer(); }, 10000))
        << "the mixer's stream never reached the server";
    // A new stream takes its first blocks and then none while the server
    // fills its latency (up to two seconds on PulseAudio's null sink); the
    // line is timed once the device keeps pace.
    desktop::WaitUntil([] { return false; }, 3000);
  }

  void TearDown() override {
    if (mixer_ != nullptr) mixer_->Release();
    g_mixer = nullptr;
    if (capturing_) testing::internal::GetCapturedStderr();
  }

  std::string WriteTone(const std::string& name, double hz, int frames, int amplitude) {
    std::vector<int16_t> samples(frames);
    for (int i = 0; i < frames; ++i)
      samples[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / kRate)));
    const testsupport::Bytes image = testsupport::Wave(1, kRate, 16, samples);
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    return path;
  }

  // This process's stream at the server; SDL's PulseAudio driver's passing
  // availability check ("Test stream") is not it.
  bool MixerStreamAtServer() {
    for (const desktop::ServerStream& s : sound_->Streams())
      if (s.pid == getpid() && s.application != "Test stream") return true;
    return false;
  }

  // Plays the spoken line from the next block, runs `meanwhile`, and gives
  // the seconds from that block to the report of the line's end, or -1 when
  // none comes.
  template <typename Meanwhile>
  double SpeakLine(Meanwhile meanwhile) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_lineDone = false;
    }
    mixer_->Play(cue_, 0);
    meanwhile();
    // The engine's thread keeps calling, as a game's loop does.
    if (!desktop::WaitUntil(
            [&] {
              mixer_->GetStatus(loop_);
              std::lock_guard<std::mutex> guard(g_lock);
              return g_lineDone;
            },
            20000))
      return -1;
    std::lock_guard<std::mutex> guard(g_lock);
    return Seconds(g_lineEnded - g_cueEnded);
  }

  // The line twice with the server there: how much a device's own pace
  // varies on this server from one line to the next (a busy machine delays
  // some of its blocks), against which the line across an outage is held.
  struct Span {
    double low, high;
  };
  Span Undisturbed() {
    const double a = SpeakLine([] {}), b = SpeakLine([] {});
    return {std::min(a, b), std::max(a, b)};
  }

  std::string StandardError() {
    capturing_ = false;
    return testing::internal::GetCapturedStderr();
  }

  std::string MixerLog() {
    mixer_->Release();
    mixer_ = nullptr;
    g_mixer = nullptr;
    return testsupport::ReadFile(dir_.File("dsWrapLog.txt"));
  }

  testsupport::ScratchFolder dir_{"mixer-outage"};
  std::unique_ptr<desktop::SoundServer> sound_;
  dsWrapApi* mixer_ = nullptr;
  unsigned int loop_ = 0, line_ = 0, cue_ = 0;
  bool capturing_ = false;
};

// The server stops two seconds into the line and starts again: the mixer's
// stream is back within a second of the server's return with the loop's
// tone, the line's end is reported when it would have been without the
// outage, and the outage is one line on standard error each way.
TEST_F(MixerOutageOnDesktop, SoundComesBackWithinASecondAndGameTimeWentOn) {
  const Span undisturbed = Undisturbed();
  ASSERT_GT(undisturbed.low, 0) << "the line's end was never reported with the server there";

  Clock::time_point back, seen;
  bool started = false, reappeared = false;
  const double disturbed = SpeakLine([&] {
    desktop::WaitUntil([] { return false; }, 500);
    sound_->Stop();
    desktop::WaitUntil([] { return false; }, 2000);
    started = sound_->Start();
    back = Clock::now();
    reappeared = desktop::WaitUntil([&] { return MixerStreamAtServer(); }, 10000);
    seen = Clock::now();
  });
  ASSERT_TRUE(started) << sound_->error();
  ASSERT_TRUE(reappeared) << "the mixer's stream never came back";
  EXPECT_LT(Seconds(seen - back), 1.0) << "the mixer's stream came back late";
  ASSERT_GT(disturbed, 0) << "the line's end was never reported across the outage";
  printf(
      "line's end %.3f s after its start across the outage, %.3f to %.3f s without; back at the server after "
      "%.3f s\n",
      disturbed, undisturbed.low, undisturbed.high, Seconds(seen - back));
  EXPECT_GE(disturbed, undisturbed.low - kBlockSeconds) << "the line's end came early across the outage";
  EXPECT_LE(disturbed, undisturbed.high + kBlockSeconds) << "the line's end came late across the outage";

  // What the server plays after its return: the loop's tone, once the
  // returned device plays on its own (until then game time's schedule may
  // skip or pad a block to keep the pace).
  desktop::WaitUntil([] { return false; }, 2500);
  const std::string raw = dir_.File("after.raw");
  ASSERT_TRUE(sound_->StartRecording(raw));
  desktop::WaitUntil([&] { return sound_->RecordedFrames() > size_t(kRate); }, 10000);
  sound_->StopRecording();
  const std::string bytes = testsupport::ReadFile(raw);
  std::vector<int16_t> pcm(bytes.size() / 2);
  memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  const desktop::Samples x = desktop::Mono(pcm, 2);
  // Windows of whole periods of the tone over the last second, the median
  // taken, so a block the busy server dropped does not count.
  const size_t window = 44 * 100;
  ASSERT_GT(x.size(), size_t(kRate));
  std::vector<double> shares;
  std::string found;
  for (size_t at = x.size() - kRate; at + window <= x.size(); at += window) {
    EXPECT_GT(desktop::Rms(x, at, window), 2000.0) << "at frame " << at;
    shares.push_back(desktop::ToneShare(x, at, window, kLoopTone, kRate));
    found += " " + std::to_string(shares.back());
  }
  std::nth_element(shares.begin(), shares.begin() + long(shares.size() / 2), shares.end());
  EXPECT_GT(shares[shares.size() / 2], 0.9) << "the tone's share in windows of the last second:" << found;

  const std::string err = StandardError();
  EXPECT_EQ(Count(err, "Sonomix: the sound device is lost"), 1u) << err;
  EXPECT_EQ(Count(err, "Sonomix: the sound device is back"), 1u) << err;
  const std::string log = MixerLog();
  EXPECT_EQ(Count(log, "Initialization OK"), 1u) << log;
  EXPECT_EQ(Count(log, "FAILED"), 0u) << log;
  EXPECT_EQ(Count(log, "Shutdown OK"), 1u) << log;
}

// The server never comes back: the line still ends, the game's calls go on,
// the retrying takes no more than a sliver of the processor, and Shutdown
// ends the mixer cleanly.
TEST_F(MixerOutageOnDesktop, ServerThatNeverReturnsLeavesTheGameRunning) {
  const Span undisturbed = Undisturbed();
  ASSERT_GT(undisturbed.low, 0) << "the line's end was never reported with the server there";

  double cpu = 0, wall = 0;
  const double disturbed = SpeakLine([&] {
    desktop::WaitUntil([] { return false; }, 500);
    sound_->Stop();
    const double cpu0 = CpuSeconds();
    const Clock::time_point t0 = Clock::now();
    desktop::WaitUntil([] { return false; }, 3000);
    cpu = CpuSeconds() - cpu0;
    wall = Seconds(Clock::now() - t0);
  });
  ASSERT_GT(disturbed, 0) << "the line's end was never reported without a server";
  printf(
      "line's end %.3f s after its start without a server, %.3f to %.3f s with one; %.3f s of processor in "
      "%.3f s\n",
      disturbed, undisturbed.low, undisturbed.high, cpu, wall);
  EXPECT_GE(disturbed, undisturbed.low - kBlockSeconds) << "the line's end came early without a server";
  EXPECT_LE(disturbed, undisturbed.high + kBlockSeconds) << "the line's end came late without a server";
  // A busy retry would take a whole core.
  EXPECT_LT(cpu, 0.2 * wall) << cpu << " s of processor in " << wall << " s without a server";
  EXPECT_EQ(mixer_->GetStatus(loop_), 2);

  const std::string err = StandardError();
  EXPECT_EQ(Count(err, "Sonomix: the sound device is lost"), 1u) << err;
  EXPECT_EQ(Count(err, "Sonomix: the sound device is back"), 0u) << err;
  const std::string log = MixerLog();
  EXPECT_EQ(Count(log, "Shutting down..."), 1u) << log;
  EXPECT_EQ(Count(log, "Shutdown OK"), 1u) << log;
  EXPECT_EQ(Count(log, "FAILED"), 0u) << log;
}

}  // namespace
