// The engine's thread works the mixer as hard as it can while SDL's audio
// thread mixes blocks back to back (disk driver, no delay).  Run under
// ThreadSanitizer too: any unguarded shared field shows up as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "MixerTestSupport.h"

namespace {

const bool kDriverChosen = mixertest::UseAudioDriver("disk", "/dev/null", "0");

std::atomic<int> g_live{0};

class CountedSource : public mixertest::PatternSource {
 public:
  CountedSource(int frequency, int channels, int frames)
      : PatternSource(frequency, 16, channels, mixertest::Ramp(64 * channels, frames), frames) {
    ++g_live;
  }
  ~CountedSource() override { --g_live; }
};

std::mutex g_lock;
std::vector<unsigned int> g_reported;
Sonomix* g_mixer = nullptr;

void OnStreamEnd(unsigned int handle) {
  g_mixer->GetStatus(handle);  // a handle operation from inside the device callback
  std::lock_guard<std::mutex> guard(g_lock);
  g_reported.push_back(handle);
}

TEST(MixerConcurrency, EngineThreadChurnsVoicesWhileBlocksAreMixed) {
  mixertest::ScratchDir dir;
  Sonomix* mixer = mixertest::NewMixer(dir);
  g_mixer = mixer;
  mixer->SetStreamCallback(OnStreamEnd);
  ASSERT_EQ(mixer->Init(), 1);

  std::mt19937 rng(12345);
  std::map<unsigned int, bool> voices;  // handle -> stream
  std::set<unsigned int> streams;
  std::vector<unsigned int> freed;
  auto pick = [&]() {
    auto it = voices.begin();
    std::advance(it, rng() % voices.size());
    return it->first;
  };

  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int operations = 0;
  while (std::chrono::steady_clock::now() < end) {
    ++operations;
    int op = static_cast<int>(rng() % 10);
    if (voices.size() < 4 || (op == 0 && voices.size() < 48)) {
      // Short sounds (decoded copies) end within a block or two; long ones
      // are played from the source itself.
      int frames = rng() % 2 ? 500 + static_cast<int>(rng() % 3000) : 44101 + static_cast<int>(rng() % 9000);
      auto* s = new CountedSource(rng() % 2 ? 44100 : 22050, 1 + static_cast<int>(rng() % 2), frames);
      int stream = static_cast<int>(rng() % 2);
      unsigned int h = mixer->CreateBuffer(s, stream);
      s->Release();
      ASSERT_NE(h, 0u);
      ASSERT_EQ(mixer->GetStatus(h), 0);
      voices[h] = stream;
      if (stream) streams.insert(h);
      continue;
    }
    unsigned int h = pick();
    switch (op) {
      case 1:
      case 2:
        mixer->Play(h, 0);
        ASSERT_GE(mixer->GetStatus(h), 0);  // 1, or 0 if it already ended
        ASSERT_LE(mixer->GetStatus(h), 1);
        break;
      case 3:
        mixer->Play(h, 1);
        ASSERT_EQ(mixer->GetStatus(h), 2) << "a looping voice plays until stopped";
        break;
      case 4:
        mixer->Stop(h);
        ASSERT_EQ(mixer->GetStatus(h), 0);
        break;
      case 5: {
        float v = static_cast<float>(rng() % 1000) / 999.0f;
        mixer->SetVolume(h, v);
        ASSERT_EQ(mixer->GetVolume(h), v);
        mixer->SetMasterVolume(1.0f - v / 2);
        break;
      }
      case 6:
        mixer->FreeBuffer(h);
        ASSERT_EQ(mixer->GetStatus(h), -2);
        voices.erase(h);
        freed.push_back(h);
        break;
      default: {
        int status = mixer->GetStatus(h);
        ASSERT_TRUE(status >= 0 && status <= 2) << status;
        break;
      }
    }
  }
  mixer->Release();
  g_mixer = nullptr;

  EXPECT_EQ(g_live.load(), 0) << "every source freed with its voice";
  std::lock_guard<std::mutex> guard(g_lock);
  for (unsigned int h : g_reported) EXPECT_TRUE(streams.count(h)) << "reported a non-stream voice " << h;
  EXPECT_GT(g_reported.size(), 0u);
  EXPECT_GT(operations, 1000);
}

// The engine answers every stream report by freeing the ended voice and
// starting a new short stream voice from inside the callback, so the audio
// thread creates a voice in nearly every block; meanwhile the engine's thread
// creates and frees voices as fast as it can.  Both draw handles at once.
std::vector<unsigned int> g_madeInCallback;  // guarded by g_lock

void ReplaceEndedStream(unsigned int handle) {
  g_mixer->FreeBuffer(handle);
  auto* s = new CountedSource(44100, 1, 64);
  unsigned int h = g_mixer->CreateBuffer(s, 1);
  s->Release();
  g_mixer->Play(h, 0);
  std::lock_guard<std::mutex> guard(g_lock);
  g_madeInCallback.push_back(h);
}

size_t MadeInCallback() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_madeInCallback.size();
}

TEST(MixerConcurrency, HandlesStayUniqueWhileBothThreadsCreateVoices) {
  mixertest::ScratchDir dir;
  Sonomix* mixer = mixertest::NewMixer(dir);
  g_mixer = mixer;
  mixer->SetStreamCallback(ReplaceEndedStream);
  ASSERT_EQ(mixer->Init(), 1);
  auto* first = new CountedSource(44100, 1, 64);
  unsigned int chain = mixer->CreateBuffer(first, 1);
  first->Release();
  mixer->Play(chain, 0);

  std::vector<unsigned int> made;
  const auto start = std::chrono::steady_clock::now();
  // Long enough for many blocks on both threads, however slow the build.
  while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(800) ||
         (MadeInCallback() < 200 && std::chrono::steady_clock::now() < start + std::chrono::seconds(20))) {
    auto* s = new CountedSource(44100, 1, 50000);  // played directly: creation costs little
    unsigned int h = mixer->CreateBuffer(s, 0);
    s->Release();
    made.push_back(h);
    mixer->FreeBuffer(h);
  }
  mixer->Release();
  g_mixer = nullptr;

  std::lock_guard<std::mutex> guard(g_lock);
  EXPECT_GE(g_madeInCallback.size(), 200u);
  made.push_back(chain);
  made.insert(made.end(), g_madeInCallback.begin(), g_madeInCallback.end());
  std::set<unsigned int> unique(made.begin(), made.end());
  EXPECT_EQ(unique.size(), made.size()) << "some handle was given to two voices";
  EXPECT_EQ(unique.count(0u), 0u);
  EXPECT_EQ(g_live.load(), 0);
}

}  // namespace
