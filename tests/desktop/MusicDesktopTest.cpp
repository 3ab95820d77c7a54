// Music alone on a desktop: a real piece from the system's MIDI collection,
// played by the library through FluidSynth's driver for the sound server,
// with nothing chosen for it, at full and at half volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Captures.h"
#include "LauncherHarness.h"
#include "Signal.h"
#include "SoundServer.h"
#include "support/FileText.h"

namespace {

namespace fs = std::filesystem;

const int kRate = desktop::SoundServer::kRate;
const char kPiece[] = "/usr/share/planetblupi/music/music005.mid";
const double kPlaySeconds = 3.5;
// Compared from the first note on, shorter than the play so the stop's
// cut-off stays out.
const double kMeasureSeconds = 2.5;

struct Play {
  int status = -1;
  std::string output;
  std::vector<desktop::ServerStream> streams;  // the player's own
  size_t from = 0, to = 0;                     // frames of the recording
};

Play PlayAt(desktop::SoundServer& sound, const std::string& dir, const std::string& volume) {
  Play play;
  desktop::Environment env = sound.ClientEnvironment();
  env["TUNEBOX_AUDIO_DRIVER"] = "";
  env["TUNEBOX_AUDIO_FILE"] = "";
  play.from = sound.RecordedFrames();
  const std::string out = dir + "/player-" + volume + ".out";
  desktop::Child player({TUNEBOX_RENDER, "-t", std::to_string(kPlaySeconds), volume, kPiece}, env, out);
  desktop::WaitUntil(
      [&] {
        if (play.streams.empty())
          for (const desktop::ServerStream& s : sound.Streams())
            if (s.pid == player.pid()) play.streams.push_back(s);
        return !player.Running();
      },
      30000);
  play.status = player.Stop();
  play.to = sound.RecordedFrames();
  play.output = testsupport::ReadFile(out);
  return play;
}

TEST(MusicOnDesktop, RealPieceReachesTheServerAndHalfVolumeIsHalfTheAmplitude) {
  ASSERT_TRUE(fs::exists(kPiece)) << "scripts/install-deps.sh installs it";
  harness::TempDir temp;
  desktop::SoundServer sound(temp.path() + "/sound");
  ASSERT_EQ(sound.error(), "");
  const std::string raw = temp.path() + "/recording.raw";
  ASSERT_TRUE(sound.StartRecording(raw));
  const Play full = PlayAt(sound, temp.path(), "1.0");
  const Play half = PlayAt(sound, temp.path(), "0.5");
  sound.StopRecording();

  for (const Play* play : {&full, &half}) {
    EXPECT_EQ(play->status, 0) << play->output;
    EXPECT_NE(play->output.find("Using PulseAudio driver"), std::string::npos) << play->output;
    ASSERT_EQ(play->streams.size(), 1u) << "the player's streams at the server";
    EXPECT_EQ(play->streams[0].application, "FluidSynth");
  }

  capture::Pcm pcm = capture::ReadMixerBlocks(raw);
  const desktop::Samples x = desktop::Mono(pcm.samples, pcm.channels);
  long onsets[2];
  const Play* plays[2] = {&full, &half};
  for (int k = 0; k < 2; ++k) {
    onsets[k] = desktop::FirstAbove(x, 64, plays[k]->from);
    ASSERT_GE(onsets[k], 0);
    ASSERT_LT(size_t(onsets[k]) + size_t(kMeasureSeconds * kRate), plays[k]->to)
        << "the music came late or short";
  }
  // Full volume neither silent nor clipped, or the ratio says nothing.
  EXPECT_GT(desktop::Rms(x, size_t(onsets[0]), size_t(kMeasureSeconds * kRate)), 500.0);
  EXPECT_LT(capture::Peak(pcm), 32767);
  // The volume is a linear gain on the synthesizer's output: half the volume,
  // half the amplitude (6 dB less), whatever the piece.  Compared window by
  // window from each onset, and the median taken, so that a block the busy
  // server dropped from one play does not count.
  const size_t window = kRate / 20;
  std::vector<double> ratios;
  for (size_t at = 0; at + window <= size_t(kMeasureSeconds * kRate); at += window) {
    const double loud = desktop::Rms(x, size_t(onsets[0]) + at, window);
    if (loud > 200) ratios.push_back(desktop::Rms(x, size_t(onsets[1]) + at, window) / loud);
  }
  ASSERT_GT(ratios.size(), size_t(kMeasureSeconds * 10)) << "windows of the full play that sound";
  std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
  EXPECT_NEAR(ratios[ratios.size() / 2], 0.5, 0.05);
}

}  // namespace
