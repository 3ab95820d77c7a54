// 255 voices of every kind with constant churn on a running device for a
// bounded time (SONOMIX_SOAK_SECONDS, default 20).  Every one-shot stream
// voice must be reported exactly once, and since no voice is louder than
// 1/255 of full scale, the output must never reach the clipping limits.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MixerTestSupport.h"
#include "sonomix/cvRefPtr.h"

namespace {

const bool kDriverChosen = mixertest::UseAudioDriver("disk", nullptr, "20");

using Clock = std::chrono::steady_clock;

const int kVoices = 255;
const int kAmplitude = 100;  // x 255 voices stays below full scale, with room for ADPCM error

std::mutex g_lock;
std::vector<unsigned int> g_reports;

void OnStreamEnd(unsigned int handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back(handle);
}

std::vector<int16_t> Quiet(int count, int seed) {
  std::vector<int16_t> v = mixertest::Ramp(count, seed);
  for (int16_t& s : v) s = static_cast<int16_t>(s % kAmplitude);
  return v;
}

struct Voice {
  bool awaitingReport;  // a one-shot stream voice: never stopped, freed when reported
  Clock::time_point seenStopped;
};

TEST(MixerSoak, ManyVoicesWithChurnLoseNoReportAndNeverClip) {
  const char* env = getenv("SONOMIX_SOAK_SECONDS");
  const int seconds = env != nullptr ? atoi(env) : 20;
  mixertest::ScratchDir dir;
  std::string out = dir.File("soak.raw");
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  Sonomix* mixer = mixertest::NewMixer(dir);
  mixer->SetStreamCallback(OnStreamEnd);
  ASSERT_EQ(mixer->Init(), 1);

  // Sound images shared by the voices (each voice gets its own source).
  std::vector<cvRefPtr*> images;
  auto image = [&](const std::string& bytes) {
    auto* b = new cvRefPtr(nullptr, static_cast<int>(bytes.size()), 1, 0);
    memcpy(b->m_pData, bytes.data(), bytes.size());
    images.push_back(b);
  };
  image(mixertest::WaveImage(44100, 16, 2, Quiet(2 * 4000, 1)));               // short: decoded copy
  image(mixertest::WaveImage(22050, 16, 1, Quiet(50000, 2)));                  // long: played from memory
  image(mixertest::AdpcmImage(44100, 2, Quiet(2 * 46000, 3)));                 // long: decoded as it plays
  image(mixertest::AdpcmImage(22050, 1, Quiet(6000, 4)));                      // short
  image(mixertest::WaveImage(44100, 8, 1, std::vector<int16_t>(3000, 0x90)));  // 8-bit: silent

  std::mt19937 rng(777);
  auto create = [&](std::map<unsigned int, Voice>& voices) {
    int kind = static_cast<int>(rng() % 7);
    int stream = rng() % 3 == 0;
    unsigned int h;
    if (kind < 5) {
      h = mixer->CreateBufferAndSourceMem(images[kind], stream);
    } else if (kind == 5) {
      auto* s =
          new mixertest::PatternSource(44100, 16, 1, Quiet(997, 5), 1000 + static_cast<int>(rng() % 60000));
      h = mixer->CreateBuffer(s, stream);
      s->Release();
    } else {
      dsSource* mux = mixer->CreateMuxSource();
      for (int i = 0; i < 3; ++i) {
        dsSource* sub = mixer->CreateWaveSource();
        sub->LoadMem(images[0]);
        mux->AddSource(sub, 1);
        sub->Release();
      }
      h = mixer->CreateBuffer(mux, stream);
      mux->Release();
    }
    ASSERT_NE(h, 0u);
    bool loop = !stream && rng() % 2;
    mixer->Play(h, loop);
    voices[h] = Voice{stream != 0, Clock::time_point()};
  };

  std::map<unsigned int, Voice> voices;
  int reported = 0;
  auto drainReports = [&]() {
    std::vector<unsigned int> reports;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      reports.swap(g_reports);
    }
    for (unsigned int h : reports) {
      auto it = voices.find(h);
      ASSERT_TRUE(it != voices.end() && it->second.awaitingReport) << "unexpected or repeated report " << h;
      mixer->FreeBuffer(h);
      voices.erase(it);
      ++reported;
    }
  };
  // A stream voice seen stopped must be reported within a few blocks.
  auto checkLost = [&]() {
    Clock::time_point now = Clock::now();
    for (auto& [h, v] : voices) {
      if (!v.awaitingReport) continue;
      if (mixer->GetStatus(h) != 0) continue;
      if (v.seenStopped == Clock::time_point()) v.seenStopped = now;
      ASSERT_LT(now - v.seenStopped, std::chrono::seconds(3)) << "stream voice " << h << " never reported";
    }
  };

  Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  Clock::time_point nextSweep = Clock::now();
  while (Clock::now() < end) {
    while (voices.size() < kVoices) create(voices);
    drainReports();
    auto it = voices.begin();
    std::advance(it, rng() % voices.size());
    unsigned int h = it->first;
    if (!it->second.awaitingReport) {
      switch (rng() % 4) {
        case 0: mixer->FreeBuffer(h), voices.erase(it); break;
        case 1: mixer->Stop(h); break;
        case 2: mixer->Play(h, static_cast<int>(rng() % 2)); break;
        default: mixer->SetVolume(h, static_cast<float>(rng() % 101) / 100.0f); break;
      }
    } else {
      mixer->SetVolume(h, static_cast<float>(rng() % 101) / 100.0f);
    }
    if (Clock::now() >= nextSweep) {
      checkLost();
      nextSweep = Clock::now() + std::chrono::milliseconds(100);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  // Wind down: every stream voice still playing ends and is reported.
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    drainReports();
    bool waiting = false;
    for (auto& [h, v] : voices) waiting |= v.awaitingReport;
    if (!waiting) break;
    ASSERT_LT(Clock::now(), deadline) << "stream voices never reported";
    checkLost();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  mixer->Release();
  for (cvRefPtr* b : images) b->Release();
  EXPECT_GT(reported, 0);

  std::string bytes = mixertest::ReadFile(out);
  ASSERT_GT(bytes.size(), 0u);
  std::vector<int16_t> device(bytes.size() / 2);
  memcpy(device.data(), bytes.data(), device.size() * 2);
  size_t loud = 0;
  for (size_t i = 0; i < device.size(); ++i) {
    ASSERT_LT(device[i], 32767) << "clipped at sample " << i;
    ASSERT_GT(device[i], -32768) << "clipped at sample " << i;
    loud += device[i] > 1000 || device[i] < -1000;
  }
  EXPECT_GT(loud, device.size() / 100) << "the voices were heard";
}

}  // namespace
