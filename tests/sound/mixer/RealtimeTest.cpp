// The audio thread allocates nothing: this program replaces the C allocator
// (and so operator new, which calls it) and counts every allocation made on
// a thread other than the test's own while voices of every kind play on a
// real SDL device.  Built only without sanitizers, which own the allocator.
#include <SDL.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "MixerTestSupport.h"
#include "sonomix/cvRefPtr.h"
#include "support/AllocationHook.h"

namespace {

const bool kDriverChosen = mixertest::UseAudioDriver("disk", "/dev/null", "3");

std::atomic<bool> g_counting{false};
std::atomic<int> g_foreignAllocations{0};
pthread_t g_testThread;

void Note() {
  if (g_counting.load(std::memory_order_relaxed) && !pthread_equal(pthread_self(), g_testThread))
    g_foreignAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void OnAllocation() {
  Note();
}

void OnRelease() {}

namespace {

using mixertest::Ramp;

unsigned int g_reports[64];
std::atomic<int> g_reportCount{0};

void RecordReport(unsigned int handle) {
  int at = g_reportCount.fetch_add(1);
  if (at < 64) g_reports[at] = handle;
}

TEST(Realtime, AudioThreadAllocatesNothingWhileEveryKindOfVoicePlays) {
  g_testThread = pthread_self();
  mixertest::ScratchDir dir;
  Sonomix* mixer = mixertest::NewMixer(dir);
  mixer->SetStreamCallback(RecordReport);
  ASSERT_EQ(mixer->Init(), 1);

  // The counter works: an allocation on another thread is seen.
  g_counting = true;
  // (Through a volatile pointer, or the compiler drops the pair.)
  std::thread([] {
    void* volatile p = malloc(16);
    free(p);
  }).join();
  g_counting = false;
  ASSERT_GE(g_foreignAllocations.exchange(0), 1);

  const int longFrames = 60000, shortFrames = 20000;
  std::vector<cvRefPtr*> blobs;
  auto blob = [&](const std::string& bytes) {
    cvRefPtr* b = new cvRefPtr(nullptr, static_cast<int>(bytes.size()), 1, 0);
    memcpy(b->m_pData, bytes.data(), bytes.size());
    blobs.push_back(b);
    return b;
  };
  std::string waveLong = mixertest::WaveImage(44100, 16, 2, Ramp(2 * longFrames, 1));
  std::string wavePath = dir.File("long.wav");
  mixertest::WriteFile(wavePath, waveLong);
  std::string adpcmPath = dir.File("long.adpcm");
  mixertest::WriteFile(adpcmPath, mixertest::AdpcmImage(22050, 2, Ramp(2 * longFrames, 2)));

  std::vector<unsigned int> voices = {
      mixer->CreateBufferAndSource(wavePath.c_str(), 0),   // WAVE read from its file
      mixer->CreateBufferAndSourceMem(blob(waveLong), 0),  // WAVE from memory
      mixer->CreateBufferAndSource(adpcmPath.c_str(), 0),  // ADPCM decoded as it plays
      mixer->CreateBufferAndSourceMem(blob(mixertest::AdpcmImage(44100, 1, Ramp(shortFrames, 3))), 0),
      mixer->CreateBufferAndSourceMem(blob(mixertest::WaveImage(22050, 16, 1, Ramp(shortFrames, 4))), 0),
      mixer->CreateBufferAndSourceMem(blob(mixertest::WaveImage(44100, 8, 1, Ramp(shortFrames, 5))), 0),
  };
  dsSource* mux = mixer->CreateMuxSource();
  for (int i = 0; i < 3; ++i) {
    dsSource* sub = mixer->CreateWaveSource();
    ASSERT_EQ(sub->LoadMem(blobs[0]), 1);
    ASSERT_EQ(mux->AddSource(sub, i + 1), 1);
    sub->Release();
  }
  voices.push_back(mixer->CreateBuffer(mux, 0));
  mux->Release();
  for (unsigned int h : voices) {
    ASSERT_NE(h, 0u);
    mixer->Play(h, 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past the first blocks

  // Stream voices that end inside the window, one after another.
  std::vector<unsigned int> streams;
  for (int i = 0; i < 4; ++i) {
    unsigned int h =
        mixer->CreateBufferAndSourceMem(blob(mixertest::WaveImage(44100, 16, 2, Ramp(2 * 3000, i))), 1);
    ASSERT_NE(h, 0u);
    streams.push_back(h);
  }

  g_counting = true;
  for (unsigned int h : streams) {
    mixer->Play(h, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  g_counting = false;

  EXPECT_EQ(g_foreignAllocations.load(), 0) << "allocations on the audio thread";
  EXPECT_EQ(g_reportCount.load(), static_cast<int>(streams.size()))
      << "the stream voices ended in the window";
  for (unsigned int h : voices) EXPECT_EQ(mixer->GetStatus(h), 2);
  mixer->Release();
  for (cvRefPtr* b : blobs) b->Release();
}

}  // namespace
