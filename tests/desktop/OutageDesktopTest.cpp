// A sound server that goes away under a running engine: stopped for two
// seconds and started again, or stopped for good.  A small engine
// (engine/outage_engine.cpp) plays a looping tone, a three-second stream
// voice and music through the two libraries; its reports are compared with a
// run of the same engine on the same server with no outage.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "Arrivals.h"
#include "Captures.h"
#include "Signal.h"
#include "SoundServer.h"
#include "Tone.h"
#include "support/FileText.h"
#include "support/MidiPackage.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int kRate = desktop::SoundServer::kRate;
const std::string kPiece = testsupport::PackagedMidiFile(5);
// The loop: a tone of its own, a whole number of cycles in its second.
const double kLoopTone = 2000;
const double kStreamSeconds = 3.0, kStreamTone = 1250;
// The mixer's device block.
const double kBlock = 4096.0 / kRate;
// When the stream voice starts, and when the server stops: just after it.
const double kStreamAt = 1.5, kStopAt = 2.0, kOutage = 2.0;
// Long enough for a second of the loop once the returned device plays on its
// own, four seconds after its return (whose first frames a PulseAudio null
// sink's monitor may deliver two seconds late).
const double kOutageRunSeconds = 12.5;

const char kMusicLost[] = "Tunebox: the music's sound is lost; the music goes on silently until it is back\n";
const char kMusicBack[] = "Tunebox: the music's sound is back\n";
const char kMixerLost[] = "Sonomix: the sound device is lost; the game goes on silently until it is back\n";
const char kMixerBack[] = "Sonomix: the sound device is back\n";
// A device's timing wobbles a little from run to run, even with the server
// there throughout (seen up to 0.17 s on PipeWire's null sink): the
// reference run's own wobble is allowed on top of the block.
const double kJitter = 0.1;

size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct EngineRun {
  int status = -1;
  std::string out, err, mixerLog;
  std::map<std::string, double> events;  // "stream", "ended", "music ended": seconds since its start
  double slowestMs = -1;
  double stopped = -1, back = -1;                // the server's outage, seconds since the engine's start
  double mixerAgain = -1, musicAgain = -1;       // the engine's streams at the returned server
  double cpuWhileGone = -1, cpuWhileThere = -1;  // cores the engine used
  size_t backFrame = 0;                          // frames recorded at the return
  desktop::Arrivals recording;                   // the sink's recording as it grew
  double Event(const std::string& name) const {
    auto it = events.find(name);
    return it == events.end() ? -1 : it->second;
  }
};

class ServerOutage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kPiece)) << "scripts/install-deps.sh installs it";
    dir_ = temp_.path();
    desktop::WriteToneWave(dir_ + "/loop.wav", kLoopTone, 1.0);
    desktop::WriteToneWave(dir_ + "/stream.wav", kStreamTone, kStreamSeconds);
    sound_ = std::make_unique<desktop::SoundServer>(dir_ + "/sound");
    ASSERT_EQ(sound_->error(), "");
    ASSERT_TRUE(sound_->StartRecording(dir_ + "/recording.raw"));
  }

  // The engine for `seconds`; the server stops at `stopAt` (never when
  // negative) and returns `outage` seconds later (never when negative).
  EngineRun Run(const std::string& name, double seconds, double stopAt, double outage) {
    EngineRun run;
    desktop::SoundServer& sound = *sound_;
    const std::string folder = dir_ + "/" + name;
    fs::create_directories(folder);
    desktop::Environment env = sound.ClientEnvironment();
    // Nothing chosen for it: SDL and FluidSynth find the server.
    env["SDL_AUDIODRIVER"] = "";
    env["TUNEBOX_AUDIO_DRIVER"] = "";
    env["TUNEBOX_AUDIO_FILE"] = "";
    const auto start = Clock::now();
    desktop::Child engine({OUTAGE_ENGINE, folder, dir_ + "/loop.wav", dir_ + "/stream.wav", kPiece,
                           std::to_string(seconds), std::to_string(kStreamAt)},
                          env, folder + "/engine.out", folder + "/engine.err");
    double cpuAtStop = -1, cpuAtStart = -1;
    desktop::WaitUntil(
        [&] {
          const double now = SecondsSince(start);
          run.recording.Note(now, sound.RecordedFrames());
          if (run.back >= 0 && (run.mixerAgain < 0 || run.musicAgain < 0)) {
            for (const desktop::ServerStream& s : sound.Streams()) {
              if (s.pid != engine.pid() || s.application == "Test stream") continue;
              double& again = s.application == "FluidSynth" ? run.musicAgain : run.mixerAgain;
              if (again < 0) again = SecondsSince(start);
            }
          }
          if (cpuAtStart < 0 && now >= 1.0) {
            cpuAtStart = desktop::CpuSeconds(engine.pid());
            run.cpuWhileThere = -2;  // measured from here to the stop
          }
          if (stopAt >= 0 && run.stopped < 0 && now >= stopAt) {
            const double cpu = desktop::CpuSeconds(engine.pid());
            run.cpuWhileThere = (cpu - cpuAtStart) / (now - 1.0);
            sound.Stop();
            run.stopped = SecondsSince(start);
            cpuAtStop = desktop::CpuSeconds(engine.pid());
          }
          if (run.stopped >= 0 && run.cpuWhileGone < 0 && now >= run.stopped + 1.5) {
            run.cpuWhileGone = (desktop::CpuSeconds(engine.pid()) - cpuAtStop) / (now - run.stopped);
          }
          if (run.stopped >= 0 && run.back < 0 && outage >= 0 && now >= run.stopped + outage) {
            if (!sound.Start()) return true;
            run.back = SecondsSince(start);
            run.backFrame = sound.RecordedFrames();
          }
          return !engine.Running();
        },
        int(seconds * 1000) + 30000);
    run.status = engine.Stop();
    run.out = testsupport::ReadFile(folder + "/engine.out");
    run.err = testsupport::ReadFile(folder + "/engine.err");
    run.mixerLog = testsupport::ReadFile(folder + "/dsWrapLog.txt");
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t number = line.find_last_of(' ');
      if (number == std::string::npos) continue;
      const std::string what = line.substr(0, number);
      if (what == "slowest call")
        run.slowestMs = std::atof(line.c_str() + number + 1);
      else
        run.events[what] = std::atof(line.c_str() + number + 1);
    }
    // For whoever reads the test's output.
    std::printf(
        "%s on %s: stream %.3f ended %.3f, stopped %.3f back %.3f, mixer again %.3f music again %.3f, "
        "cores %.3f there %.3f gone, slowest call %.3f ms\n%s",
        name.c_str(), desktop::ServerKindName(sound.kind()), run.Event("stream"), run.Event("ended"),
        run.stopped, run.back, run.mixerAgain, run.musicAgain, run.cpuWhileThere, run.cpuWhileGone,
        run.slowestMs, run.err.c_str());
    return run;
  }

  // How the loop is heard in one second of the recording, from what arrived
  // `from` seconds after the engine's start: the shares of its 50 ms windows
  // that sound above the music's fundamentals, and in which the loop's tone
  // rules that sound.  Both -1 when the recording ends before that second
  // does.
  struct Heard {
    double sounding = -1, toned = -1;
  };
  Heard LoopHeard(const EngineRun& run, double from) {
    capture::Pcm pcm = capture::ReadMixerBlocks(dir_ + "/recording.raw");
    const desktop::Samples x = desktop::HighPass(desktop::Mono(pcm.samples, pcm.channels), 1500, kRate);
    size_t at = run.recording.FramesAt(from);
    const size_t window = kRate / 20;
    int windows = 0, sounding = 0, toned = 0;
    for (; windows < 20 && at + window <= x.size(); at += window, ++windows) {
      if (desktop::Rms(x, at, window) <= 1000) continue;
      ++sounding;
      if (desktop::ToneShare(x, at, window, kLoopTone, kRate) > 0.5) ++toned;
    }
    if (windows < 20) return {};
    return {sounding / 20.0, toned / 20.0};
  }

  // Standard error too: the outage each way and what the libraries say at
  // start, but nothing said at every retry, four times a second, into a
  // player's terminal or journal.
  static void ExpectOneCleanMixerRun(const EngineRun& run) {
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 6) << run.err;
    EXPECT_EQ(Count(run.mixerLog, "Initialization OK"), 1u) << run.mixerLog;
    EXPECT_EQ(Count(run.mixerLog, "Shutdown OK"), 1u) << run.mixerLog;
    EXPECT_EQ(Count(run.mixerLog, "FAILED"), 0u) << run.mixerLog;
  }

  testsupport::ScratchFolder temp_{"outage"};
  std::string dir_;
  std::unique_ptr<desktop::SoundServer> sound_;
};

TEST_F(ServerOutage, BothStreamsComeBackWithinASecondAndGameTimeNeverStopped) {
  const EngineRun steady = Run("steady", kOutageRunSeconds, -1, -1);
  ASSERT_EQ(steady.status, 0) << steady.out << steady.err;
  ASSERT_GE(steady.Event("ended"), 0) << steady.out;

  const EngineRun run = Run("outage", kOutageRunSeconds, kStopAt, kOutage);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_GE(run.back, 0) << sound_->error();
  EXPECT_EQ(run.Event("music ended"), -1) << "the music goes on through the outage";
  EXPECT_EQ(Count(run.err, kMusicLost), 1u) << run.err;
  EXPECT_EQ(Count(run.err, kMusicBack), 1u) << run.err;
  EXPECT_EQ(Count(run.err, kMixerLost), 1u) << run.err;
  EXPECT_EQ(Count(run.err, kMixerBack), 1u) << run.err;
  ExpectOneCleanMixerRun(run);
  ASSERT_GE(run.musicAgain, 0) << "the music's stream never came back";
  EXPECT_LT(run.musicAgain - run.back, 1.0);
  ASSERT_GE(run.mixerAgain, 0) << "the mixer's stream never came back";
  EXPECT_LT(run.mixerAgain - run.back, 1.0);

  // The stream voice, started just before the outage, ends while the server
  // is away or just after: its end is reported when it would have been heard.
  ASSERT_GE(run.Event("ended"), 0) << "the stream voice's end was never reported\n" << run.out;
  // The reference is the run without an outage; on a busy machine that run's
  // device may itself slip (seen by a third of a second on PipeWire), so the
  // stream's own length after its start, the device's pace kept, counts too.
  const double took = run.Event("ended") - run.Event("stream");
  const double steadyTook = steady.Event("ended") - steady.Event("stream");
  EXPECT_TRUE(std::abs(took - steadyTook) <= kBlock + kJitter ||
              std::abs(took - kStreamSeconds) <= kBlock + kJitter)
      << "ended " << took << " s after its start; without the outage " << steadyTook << " s";
  // And the loop goes on, heard again within a second of the first frames
  // after the return.  Whole again only once the returned device plays on its
  // own: until then (at most four seconds) the mixer keeps it to game time's
  // schedule, and on PipeWire, whose new streams take their blocks unevenly,
  // it skips or pads a block now and then.  Each held against the run
  // without an outage at the same moment, since a busy machine breaks the
  // sound in some windows of either.
  const double firstAfter = run.recording.ArrivalOf(run.backFrame);
  ASSERT_GE(firstAfter, 0) << "nothing recorded after the return";
  const Heard soon = LoopHeard(run, firstAfter + 0.5), soonSteady = LoopHeard(steady, firstAfter + 0.5);
  const Heard later = LoopHeard(run, firstAfter + 4.5), laterSteady = LoopHeard(steady, firstAfter + 4.5);
  ASSERT_GE(laterSteady.sounding, 0) << "the run without an outage ended too soon";
  ASSERT_GE(later.sounding, 0) << "the recording ended too soon after the return";
  EXPECT_GE(soon.sounding, std::min(0.8, soonSteady.sounding - 0.1))
      << "the loop is not heard after the return; without the outage: " << soonSteady.sounding;
  EXPECT_GE(later.toned, std::min(0.8, laterSteady.toned - 0.1))
      << "the loop's tone is not whole after the return; without the outage: " << laterSteady.toned;
}

TEST_F(ServerOutage, ServerNeverReturnsTheEngineRunsOnAndExitsWithoutBusyWaiting) {
  const EngineRun run = Run("gone", 6.0, kStopAt, -1);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("slowest call"), std::string::npos) << run.out;
  EXPECT_EQ(Count(run.err, kMusicLost), 1u) << run.err;
  EXPECT_EQ(Count(run.err, kMusicBack), 0u) << run.err;
  EXPECT_EQ(Count(run.err, kMixerLost), 1u) << run.err;
  EXPECT_EQ(Count(run.err, kMixerBack), 0u) << run.err;
  ExpectOneCleanMixerRun(run);
  // Game time goes on with nothing to play to: the stream voice still ends
  // on time, by the mixer's own arithmetic.
  ASSERT_GE(run.Event("ended"), 0) << "the stream voice's end was never reported\n" << run.out;
  EXPECT_NEAR(run.Event("ended") - run.Event("stream"), kStreamSeconds, kBlock + kJitter);
  // Retrying every 250 ms, mixing and rendering the music into nothing cost
  // little; a thread spinning would use a whole core.
  ASSERT_GE(run.cpuWhileGone, 0);
  EXPECT_LT(run.cpuWhileGone, 0.5) << "with the server there: " << run.cpuWhileThere;
  // No engine call waited for a reconnection attempt.
  EXPECT_LT(run.slowestMs, 250.0) << run.out;
}

}  // namespace
