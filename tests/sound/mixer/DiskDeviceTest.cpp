// The mixer heard through a real SDL device: SDL's disk driver writes every
// device block to a file, which is compared sample for sample with the output
// computed here from the mixer's arithmetic.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MixerTestSupport.h"

namespace {

// The driver is chosen during static initialization, before any test opens the device.
const bool kDriverChosen = mixertest::UseAudioDriver("disk", nullptr, "3");

using mixertest::AddVoice;
using mixertest::PatternSource;
using mixertest::Ramp;

// One block is 4096 stereo 16-bit frames: 16384 bytes, or 8192 int16 samples in the file.
const int kBlockFrames = 4096;  // what Init asks the device for

struct VoiceSpec {
  int frequency, bits, channels;
  int frames;
  float volume;
  bool stream;
  bool fromWaveFile;  // through CreateBufferAndSource instead of CreateBuffer
  int16_t fill;       // 0: a pseudo-random pattern; else a constant
};

// A set of voices that all start in the same block; its name also names the instantiated test.
struct Scenario {
  const char* name;
  float master;
  std::vector<VoiceSpec> voices;
};

// Lets gtest print a Scenario by its name rather than its raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.name;
}

// Shared with the device callback on SDL's audio thread; the report vectors are read under g_lock.
std::mutex g_lock;
Sonomix* g_mixer = nullptr;
std::vector<unsigned int> g_handles;
std::vector<unsigned int> g_reported;
// For each report, the status of every voice in g_handles order at that moment.
std::vector<std::vector<int>> g_statusAtReport;

// Runs on the audio thread, inside the device callback: looks every voice
// up and frees the reported one, through the mixer's own operations.
void OnStreamEnd(unsigned int handle) {
  std::vector<int> statuses;
  // Statuses are sampled before FreeBuffer, so the reported voice is still present in the
  // snapshot.
  for (unsigned int h : g_handles) statuses.push_back(g_mixer->GetStatus(h));
  g_mixer->FreeBuffer(handle);
  std::lock_guard<std::mutex> guard(g_lock);
  g_reported.push_back(handle);
  g_statusAtReport.push_back(statuses);
}

// Each voice gets its own seed so the patterns differ; a nonzero fill gives a constant instead.
std::vector<int16_t> Samples(const VoiceSpec& v, int seed) {
  int count = v.frames * v.channels;
  return v.fill != 0 ? mixertest::Constant(count, v.fill) : Ramp(count, seed);
}

class DiskDeviceTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(DiskDeviceTest, BlocksMatchTheArithmeticSampleForSample) {
  const Scenario& sc = GetParam();
  mixertest::ScratchDir dir;
  std::string out = dir.File("device.raw");
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);

  Sonomix* mixer = mixertest::NewMixer(dir);
  g_mixer = mixer;
  g_handles.clear();
  g_reported.clear();
  g_statusAtReport.clear();
  mixer->SetStreamCallback(OnStreamEnd);
  mixer->SetMasterVolume(sc.master);
  ASSERT_EQ(mixer->Init(), 1);

  // Every voice is created and started under the device lock, so all of
  // them begin with the same block.
  size_t longest = 0;
  std::vector<int64_t> acc;
  mixer->GetLock();
  int seed = 0;
  for (const VoiceSpec& v : sc.voices) {
    std::vector<int16_t> samples = Samples(v, ++seed);
    unsigned int h;
    if (v.fromWaveFile) {
      std::string path = dir.File(("voice" + std::to_string(seed) + ".wav").c_str());
      mixertest::WriteFile(path, mixertest::WaveImage(v.frequency, v.bits, v.channels, samples));
      h = mixer->CreateBufferAndSource(path.c_str(), v.stream);
    } else {
      auto* s = new PatternSource(v.frequency, v.bits, v.channels, samples);
      h = mixer->CreateBuffer(s, v.stream);
      s->Release();
    }
    ASSERT_NE(h, 0u);
    mixer->SetVolume(h, v.volume);
    mixer->Play(h, 0);
    g_handles.push_back(h);

    // A 22050 Hz voice is heard with each frame twice, so 5001 frames last 10002 device frames.
    size_t outFrames = static_cast<size_t>(v.frames) * (v.frequency == 22050 ? 2 : 1);
    longest = std::max(longest, outFrames);
    // Two int64 sums per output frame, grown to the longest voice.
    if (acc.size() < 2 * longest) acc.resize(2 * longest, 0);
    // Only 16-bit voices at 44100 or 22050 Hz are added, because other formats stay silent while
    // still playing out their length.
    if (v.bits == 16 && (v.frequency == 44100 || v.frequency == 22050))
      AddVoice(acc, 0, samples, v.frequency, v.channels, v.volume, sc.master);
  }
  mixer->ReleaseLock();

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    bool playing = false;
    // The loop waits until no voice has a positive status (playing or looping), and fails after 20
    // seconds.
    for (unsigned int h : g_handles) playing |= mixer->GetStatus(h) > 0;
    if (!playing) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "voices never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a few blocks of silence
  mixer->Release();
  g_mixer = nullptr;

  std::string bytes = mixertest::ReadFile(out);
  // 4 bytes per frame times the block length; any remainder would be a partial block.
  ASSERT_EQ(bytes.size() % (4 * kBlockFrames), 0u) << "the driver writes whole blocks";
  std::vector<int16_t> device(bytes.size() / 2);
  memcpy(device.data(), bytes.data(), bytes.size());

  // The voices start with the first block that is not silent.
  size_t start = 0;
  while (start < device.size() && device[start] == 0) ++start;
  ASSERT_LT(start, device.size()) << "nothing was heard";
  // Rounds back to the start of the block holding the first nonzero sample, since all voices
  // started together; a block is 2 × kBlockFrames samples.
  start -= start % (2 * kBlockFrames);
  std::vector<int16_t> expected = mixertest::Clip(acc);
  // At least one whole block of silence must follow the expected sound.
  ASSERT_GE(device.size() - start, expected.size() + 2 * kBlockFrames) << "the file ends too early";
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(device[start + i], expected[i]) << "frame " << i / 2 << (i % 2 ? " right" : " left");
  // Everything after the mixed sound must be silence.
  for (size_t i = start + expected.size(); i < device.size(); ++i)
    ASSERT_EQ(device[i], 0) << "after the end, frame " << (i - start) / 2;

  // Every stream voice reported exactly once, ordinary voices never; voices
  // of equal length end in the same block whatever their format.
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<unsigned int> streams;
  for (size_t i = 0; i < sc.voices.size(); ++i)
    if (sc.voices[i].stream) streams.push_back(g_handles[i]);
  std::vector<unsigned int> reported = g_reported;
  // Sorted reports equal the stream handles in creation order only while handles grow as voices
  // are created.
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, streams);
  for (size_t r = 0; r < g_reported.size(); ++r) {
    for (size_t i = 0; i < sc.voices.size(); ++i) {
      const VoiceSpec& v = sc.voices[i];
      int outFrames = v.frames * (v.frequency == 22050 ? 2 : 1);
      // Ceiling division gives the block, counted from 1, in which the voice ends: 10000 frames
      // give (10000 + 4095) / 4096 = 3.
      int endBlock = (outFrames + kBlockFrames - 1) / kBlockFrames;
      int reportBlock = -1;
      for (size_t j = 0; j < sc.voices.size(); ++j)
        if (g_handles[j] == g_reported[r])
          reportBlock = (sc.voices[j].frames * (sc.voices[j].frequency == 22050 ? 2 : 1) + kBlockFrames - 1) /
                        kBlockFrames;
      // A voice ending no later than the reported one must already show 0 or below inside the
      // report; one ending later must still be playing.
      if (endBlock <= reportBlock) {
        EXPECT_LE(g_statusAtReport[r][i], 0) << "voice " << i << " should have ended by report " << r;
      } else {
        EXPECT_GT(g_statusAtReport[r][i], 0) << "voice " << i << " ended early, at report " << r;
      }
    }
  }
}

// In DoublingOf22050, 5001 frames at 22050 Hz end in block 3, 3000 end in block 2, and 9000 at
// 44100 Hz end in block 3. In FullScaleVoicesClip, the two negative voices alone sum to -65536
// after frame 5000 and must clip to -32768.
const Scenario kScenarios[] = {
    {"MonoAndStereo",
     1.0f,
     {{44100, 16, 1, 10000, 1.0f, true, false, 0}, {44100, 16, 2, 7000, 1.0f, false, true, 0}}},
    {"DoublingOf22050",
     1.0f,
     {{22050, 16, 1, 5001, 1.0f, true, true, 0},
      {22050, 16, 2, 3000, 1.0f, true, false, 0},
      {44100, 16, 2, 9000, 0.5f, false, false, 0}}},
    {"VolumesAndGainZero",
     1.0f,
     {{44100, 16, 2, 8192, 0.5f, true, false, 0},
      {44100, 16, 1, 6000, 0.7f, true, true, 0},
      {44100, 16, 2, 12000, 0.003f, true, false, 0}}},
    {"FullScaleVoicesClip",
     1.0f,
     {{44100, 16, 1, 5000, 1.0f, false, false, 32767},
      {44100, 16, 1, 5000, 1.0f, false, true, 32767},
      {44100, 16, 1, 9000, 1.0f, true, false, -32768},
      {44100, 16, 1, 9000, 1.0f, true, false, -32768}}},
    {"MasterVolume",
     0.45f,
     {{44100, 16, 2, 6000, 1.0f, true, false, 0}, {22050, 16, 1, 4000, 0.8f, false, false, 0}}},
    {"LongSoundPlayedDirectly", 1.0f, {{44100, 16, 2, 50000, 0.9f, true, true, 0}}},
    {"UnmixableFormatsSilentYetOnTime",
     1.0f,
     {{44100, 16, 2, 10000, 1.0f, true, false, 0},
      {44100, 8, 1, 10000, 1.0f, true, true, 0},
      {48000, 16, 2, 10000, 1.0f, true, false, 0},
      {44100, 8, 2, 4000, 1.0f, true, false, 0}}},
};

// The lambda names each instance after its scenario.
INSTANTIATE_TEST_SUITE_P(Scenarios, DiskDeviceTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
