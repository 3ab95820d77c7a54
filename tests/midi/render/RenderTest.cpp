// Whole processes through the shared library: what FluidSynth's file driver
// records, and what the library says on standard output and standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildRun.h"
#include "support/ScratchFolder.h"
#include "support/SmfWriter.h"
#include "support/Wave.h"

namespace {

std::string Helper() {
  return TUNEBOX_RENDER;
}

using ScratchFolder = testsupport::ScratchFolder;

struct HelperRun {
  int status = -1;  // as waitpid gives it
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the helper with `env` ("NAME=value") set over ours and the arguments
// given, and keeps its two output streams apart.
HelperRun RunHelper(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  testsupport::ChildOptions options;
  options.program = Helper();
  options.argv = {Helper()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  for (const std::string& entry : env) {
    const size_t eq = entry.find('=');
    options.env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  options.streams = testsupport::ChildOptions::Streams::kSeparate;
  options.timeoutMs = 120000;
  const testsupport::ChildResult result = testsupport::RunChild(options);
  HelperRun run;
  if (result.exitStatus >= 0)
    run.status = W_EXITCODE(result.exitStatus, 0);
  else if (result.signal != 0)
    run.status = W_EXITCODE(0, result.signal);
  run.out = result.out;
  run.err = result.err;
  return run;
}

size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

// The 16-bit samples of a RIFF/WAVE file.
std::vector<int16_t> ReadWave(const std::string& path) {
  return testsupport::ReadWave(path).samples;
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
  ScratchFolder dir;
  std::string full = dir.File("full.wav");
  std::string half = dir.File("half.wav");
  ASSERT_EQ(RunHelper({"TUNEBOX_AUDIO_DRIVER=file", "TUNEBOX_AUDIO_FILE=" + full}, {"1.0", "-"}).status, 0);
  ASSERT_EQ(RunHelper({"TUNEBOX_AUDIO_DRIVER=file", "TUNEBOX_AUDIO_FILE=" + half}, {"0.5", "-"}).status, 0);
  std::vector<int16_t> a = ReadWave(full), b = ReadWave(half);
  // The music lasts 1.6 seconds of stereo at 44100 frames a second.
  ASSERT_GT(a.size(), size_t(1.5 * 44100 * 2));
  ASSERT_GT(b.size(), size_t(1.5 * 44100 * 2));
  EXPECT_GT(Peak(a), 1000) << "the recording is silent";
  double ratio = std::sqrt(Energy(b) / Energy(a));
  EXPECT_NEAR(ratio, 0.5, 0.03);
}

// Standard output is the game's: the library puts there only the player's
// own messages, and says on standard error, once, why the music is silent.
TEST(Render, WithoutADeviceTheMusicRunsAndTheLibrarySaysSoOnceOnStandardError) {
  const std::string kNoDevice = "No audio device could be opened: the music plays silently\n";
  const std::string kNoSoundfont = "No General MIDI soundfont could be loaded: the music plays silently\n";
  const std::string kVolume = "Trying to set volume!\n";
  const struct {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string out;
    size_t noSoundfont;
  } cases[] = {
      {"no device asked for", {"TUNEBOX_AUDIO_DRIVER=none"}, {"0.8", "-", "-"}, kVolume + kVolume, 0},
      {"a driver that cannot open", {"TUNEBOX_AUDIO_DRIVER=no-such-driver"}, {"1", "-"}, kVolume, 0},
      {"no soundfont either",
       {"TUNEBOX_AUDIO_DRIVER=none", "TUNEBOX_SOUNDFONT=/nonexistent/gm.sf2"},
       {"1", "-"},
       kVolume,
       1},
  };
  for (const auto& c : cases) {
    HelperRun run = RunHelper(c.env, c.args);
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(Count(run.err, kNoDevice), 1u) << c.name << "\n" << run.err;
    EXPECT_EQ(Count(run.err, kNoSoundfont), c.noSoundfont) << c.name << "\n" << run.err;
  }
}

// The helper's own failure status, not a crash.
TEST(Render, AMissingFileFailsTheLoad) {
  HelperRun run = RunHelper({"TUNEBOX_AUDIO_DRIVER=none"}, {"1", "/nonexistent/song.mid"});
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.err;
}

}  // namespace
