// Music alone on a desktop: a real piece from the system's MIDI collection,
// played by the library through FluidSynth's driver for the sound server,
// with nothing chosen for it, at full and at half volume; and the server
// going away and coming back while the music plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "Arrivals.h"
#include "Captures.h"
#include "LauncherHarness.h"
#include "Signal.h"
#include "SoundServer.h"
#include "support/FileText.h"
#include "support/MidiPackage.h"

namespace {

namespace fs = std::filesystem;

const int kRate = desktop::SoundServer::kRate;
const std::string kPiece = testsupport::PackagedMidiFile(5);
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
  // half the amplitude (6 dB less), whatever the piece.  Compared over the
  // whole span from each onset rather than window by window, so that a block
  // the busy server dropped from one play, which moves all that follows,
  // costs a few per cent of the energy instead of pairing unlike windows.
  const size_t span = size_t(kMeasureSeconds * kRate);
  EXPECT_NEAR(desktop::Rms(x, size_t(onsets[1]), span) / desktop::Rms(x, size_t(onsets[0]), span), 0.5, 0.05);
}

const char kLost[] = "Tunebox: the music's sound is lost; the music goes on silently until it is back\n";
const char kBack[] = "Tunebox: the music's sound is back\n";

size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One play of the helper during which the server stops `stopAfter` seconds
// after the player's stream first shows, and starts again `outage` seconds
// later (never, when negative).  The recording of the sink runs throughout;
// the times are seconds since the player was started.
struct OutagePlay {
  int status = -1;
  std::string err;
  double firstSeen = -1;        // when the player's stream was first listed
  double ended = -1;            // when the player had exited
  double back = -1;             // when the server accepted clients again
  double streamAgain = -1;      // when the player's stream was at it again
  size_t backFrame = 0;         // frames recorded when the server returned
  desktop::Arrivals recording;  // the sink's recording as it grew
};

OutagePlay PlayThroughOutage(desktop::SoundServer& sound, const std::string& dir,
                             const std::vector<std::string>& args, double stopAfter, double outage) {
  OutagePlay play;
  desktop::Environment env = sound.ClientEnvironment();
  env["TUNEBOX_AUDIO_DRIVER"] = "";
  env["TUNEBOX_AUDIO_FILE"] = "";
  std::vector<std::string> argv = {TUNEBOX_RENDER};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto start = Clock::now();
  desktop::Child player(argv, env, dir + "/outage.out", dir + "/outage.err");
  double stopped = -1;
  desktop::WaitUntil(
      [&] {
        const double now = SecondsSince(start);
        play.recording.Note(now, sound.RecordedFrames());
        if (stopped < 0 || play.back >= 0) {
          for (const desktop::ServerStream& s : sound.Streams())
            if (s.pid == player.pid()) {
              if (play.firstSeen < 0) play.firstSeen = now;
              if (play.back >= 0 && play.streamAgain < 0) play.streamAgain = SecondsSince(start);
            }
        }
        if (play.firstSeen >= 0 && stopped < 0 && now >= play.firstSeen + stopAfter) {
          sound.Stop();
          stopped = SecondsSince(start);
        }
        if (stopped >= 0 && play.back < 0 && outage >= 0 && now >= stopped + outage) {
          if (!sound.Start()) return true;
          play.back = SecondsSince(start);
          play.backFrame = sound.RecordedFrames();
        }
        if (player.Running()) return false;
        if (play.ended < 0) play.ended = now;
        // The server's return is waited for, for the recording after it.
        return outage < 0 || play.back >= 0;
      },
      60000);
  play.status = player.Stop();
  play.err = testsupport::ReadFile(dir + "/outage.err");
  return play;
}

// A tune that goes on through the outage is heard again within a second of
// the server's return, from where it stands by then, not from where it
// stopped being heard; a tune that ends meanwhile finishes on time; either
// way the library says once that the sound is lost and once that it is back.
TEST(MusicOnDesktop, ServerRestartTheTuneGoesOnFromWhereItStandsAndEndsOnTime) {
  ASSERT_TRUE(fs::exists(kPiece)) << "scripts/install-deps.sh installs it";
  harness::TempDir temp;
  // The piece as FluidSynth renders it, the reference for where it stands.
  const std::string reference = temp.path() + "/reference.wav";
  {
    desktop::Environment env = {{"TUNEBOX_AUDIO_DRIVER", "file"}, {"TUNEBOX_AUDIO_FILE", reference}};
    desktop::Child render({TUNEBOX_RENDER, "-t", "10", "1.0", kPiece}, env, temp.path() + "/reference.out");
    ASSERT_EQ(render.Wait(60000), 0);
  }
  capture::Pcm ref = capture::ReadWave(reference);
  const desktop::Samples tune = desktop::Mono(ref.samples, ref.channels);
  const long tuneOnset = desktop::FirstAbove(tune, 64);
  ASSERT_GE(tuneOnset, 0);

  desktop::SoundServer sound(temp.path() + "/sound");
  ASSERT_EQ(sound.error(), "");
  const std::string raw = temp.path() + "/recording.raw";
  ASSERT_TRUE(sound.StartRecording(raw));

  // The piece, with a two-second outage after its first two seconds.
  const OutagePlay piece = PlayThroughOutage(sound, temp.path(), {"-t", "9", "1.0", kPiece}, 2.0, 2.0);
  EXPECT_EQ(piece.status, 0) << piece.err;
  EXPECT_EQ(Count(piece.err, kLost), 1u) << piece.err;
  EXPECT_EQ(Count(piece.err, kBack), 1u) << piece.err;
  EXPECT_EQ(piece.err.find("fluidsynth: error"), std::string::npos) << piece.err;
  ASSERT_GE(piece.back, 0) << sound.error();
  ASSERT_GE(piece.streamAgain, 0) << "the music's stream never came back\n" << sound.Log();
  EXPECT_LT(piece.streamAgain - piece.back, 1.0);

  // Where the piece stands.  Before the outage its first note ties the
  // recording to the tune.  After the return, an excerpt must lie in the
  // reference where the time passed since that note puts it: the arrival of
  // each frame in the recording gives its time.  A recorder that has just
  // (re)started may hand over its first second or two in one go, so the
  // excerpt is taken from frames that arrived half a second after that.
  capture::Pcm pcm = capture::ReadMixerBlocks(raw);
  const desktop::Samples x = desktop::Mono(pcm.samples, pcm.channels);
  const long onset = desktop::FirstAbove(x, 64);
  ASSERT_GE(onset, 0);
  ASSERT_LT(size_t(onset), piece.backFrame) << "the piece was not heard before the outage";
  const double firstAfter = piece.recording.ArrivalOf(piece.backFrame);
  ASSERT_GE(firstAfter, 0) << "nothing was recorded after the server's return";
  size_t from = piece.backFrame;
  while (piece.recording.ArrivalOf(from) >= 0 && piece.recording.ArrivalOf(from) < firstAfter + 0.5)
    from += kRate / 100;
  // Five excerpts in a row, each where its arrival puts it in the piece.  A
  // third of a second each: the piece repeats bars a little further apart
  // than the search reaches.  A busy server may drop a block from one or two
  // of them (PipeWire skips what a stream was late with): three must match.
  const size_t excerptLength = kRate / 3;
  const long slack = long(0.6 * kRate);
  // Where it stopped being heard is two seconds back.  Each block the server
  // ran dry for puts the music that much behind the arrivals (music time
  // follows what was rendered), and each arrival time is the recorder's:
  // half a second apart still tells the two cases apart.
  const double kWhereItStands = 0.5;
  int matched = 0;
  std::string found;
  for (int k = 0; k < 5; ++k) {
    const size_t at = from + size_t(k) * excerptLength;
    ASSERT_GE(piece.recording.ArrivalOf(at + excerptLength), 0)
        << "the piece was heard too briefly after the return";
    const desktop::Samples excerpt(x.begin() + long(at), x.begin() + long(at + excerptLength));
    const double sinceOnset = piece.recording.ArrivalOf(at) - piece.recording.ArrivalOf(size_t(onset));
    const long expected = tuneOnset + long(sinceOnset * kRate);
    ASSERT_LT(expected + slack + long(excerptLength), long(tune.size())) << "the reference is too short";
    const desktop::Match m =
        desktop::BestMatch(tune, excerpt, std::max(0L, expected - slack), expected + slack);
    const double off = double(m.at - expected) / kRate;
    if (m.correlation > 0.8 && std::abs(off) < kWhereItStands) ++matched;
    found += " " + std::to_string(m.correlation) + "@" + std::to_string(off) + "s";
  }
  EXPECT_GE(matched, 3) << "the music heard after the return is not where the piece stands:" << found;

  // The short tune, once with the server there throughout and once with the
  // server gone from just after its start until after its end.
  const OutagePlay steady = PlayThroughOutage(sound, temp.path(), {"-t", "20", "1.0", "-"}, 60, -1);
  ASSERT_EQ(steady.status, 0) << steady.err;
  const OutagePlay shortTune = PlayThroughOutage(sound, temp.path(), {"-t", "20", "1.0", "-"}, 0.2, 4.0);
  sound.StopRecording();
  EXPECT_EQ(shortTune.status, 0) << shortTune.err;
  // Each play timed from its stream's first showing, which leaves out the
  // player's start (a second or more in a sanitizer build, and uneven).
  const double steadyLength = steady.ended - steady.firstSeen;
  const double outageLength = shortTune.ended - shortTune.firstSeen;
  ASSERT_GT(shortTune.back - shortTune.firstSeen, steadyLength + 1.0) << "the outage must outlast the tune";
  EXPECT_LT(shortTune.ended, shortTune.back) << "the tune waited for the server";
  // With the server there the tune may end a few tenths later: a new
  // stream's first blocks wait for the server, and each block it ran dry for
  // holds music time back.  Without it the tune must not end later.
  EXPECT_LT(outageLength, steadyLength + 0.25) << shortTune.err;
  EXPECT_GT(outageLength, steadyLength - 0.6) << shortTune.err;
  EXPECT_EQ(Count(shortTune.err, kLost), 1u) << shortTune.err;
  EXPECT_EQ(Count(shortTune.err, kBack), 0u) << shortTune.err;
}

}  // namespace
