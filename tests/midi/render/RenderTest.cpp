// Whole processes through the shared library: what FluidSynth's file driver
// records, and what the library says on standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../support/SmfWriter.h"

namespace {

std::string Helper() {
  return TUNEBOX_RENDER;
}

// Runs the helper with the environment given and returns its standard output.
std::string RunHelper(const std::string& env, const std::string& args, int* status) {
  std::string cmd = env + " '" + Helper() + "' " + args;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// The 16-bit samples of a RIFF/WAVE file.
std::vector<int16_t> ReadWave(const std::string& path) {
  std::vector<int16_t> samples;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return samples;
  std::vector<uint8_t> bytes;
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  fclose(f);
  for (size_t pos = 12; pos + 8 <= bytes.size();) {
    uint32_t len =
        bytes[pos + 4] | (bytes[pos + 5] << 8) | (bytes[pos + 6] << 16) | (uint32_t(bytes[pos + 7]) << 24);
    if (std::memcmp(&bytes[pos], "data", 4) == 0) {
      size_t end = std::min(bytes.size(), pos + 8 + size_t(len));
      for (size_t i = pos + 8; i + 1 < end; i += 2)
        samples.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
      break;
    }
    pos += 8 + len + (len & 1);
  }
  return samples;
}

double Energy(const std::vector<int16_t>& s) {
  double e = 0;
  for (int16_t v : s) e += double(v) * v;
  return e;
}

int Peak(const std::vector<int16_t>& s) {
  int p = 0;
  for (int16_t v : s) p = std::max(p, std::abs(int(v)));
  return p;
}

TEST(Render, HalfVolumeRecordsHalfTheAmplitude) {
  std::string dir = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/";
  std::string full = dir + std::to_string(getpid()) + "-full.wav";
  std::string half = dir + std::to_string(getpid()) + "-half.wav";
  int status = -1;
  RunHelper("TUNEBOX_AUDIO_DRIVER=file TUNEBOX_AUDIO_FILE=" + full, "1.0 -", &status);
  ASSERT_EQ(status, 0);
  RunHelper("TUNEBOX_AUDIO_DRIVER=file TUNEBOX_AUDIO_FILE=" + half, "0.5 -", &status);
  ASSERT_EQ(status, 0);
  std::vector<int16_t> a = ReadWave(full), b = ReadWave(half);
  remove(full.c_str());
  remove(half.c_str());
  // The music lasts 1.6 seconds of stereo at 44100 frames a second.
  ASSERT_GT(a.size(), size_t(1.5 * 44100 * 2));
  ASSERT_GT(b.size(), size_t(1.5 * 44100 * 2));
  EXPECT_GT(Peak(a), 1000) << "the recording is silent";
  double ratio = std::sqrt(Energy(b) / Energy(a));
  EXPECT_NEAR(ratio, 0.5, 0.03);
}

TEST(Render, WithoutADeviceTheMusicRunsAndTheLibrarySaysSoOnce) {
  int status = -1;
  std::string out = RunHelper("TUNEBOX_AUDIO_DRIVER=none", "0.8 - -", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "No audio device could be opened: the music plays silently\n"
            "Trying to set volume!\n"
            "Trying to set volume!\n");
}

TEST(Render, ADriverThatCannotOpenFallsBackToSilence) {
  int status = -1;
  std::string out = RunHelper("TUNEBOX_AUDIO_DRIVER=no-such-driver", "1 - 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "No audio device could be opened: the music plays silently\nTrying to set volume!\n");
}

TEST(Render, AMissingFileFailsTheLoad) {
  int status = -1;
  RunHelper("TUNEBOX_AUDIO_DRIVER=none", "1 /nonexistent/song.mid", &status);
  EXPECT_NE(status, 0);
}

}  // namespace
