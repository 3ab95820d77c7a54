// The sample game on a desktop: its own sound server and X server, and no
// audio or video variables, so SDL, FluidSynth and the window take the paths
// a player's machine offers.  One run of the game serves every check: what
// the sound server recorded, the streams it saw, the window and a screenshot.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

#include "BundleRun.h"
#include "Captures.h"
#include "LauncherHarness.h"
#include "Signal.h"
#include "SoundServer.h"
#include "XDisplay.h"
#include "support/FileText.h"

namespace {

namespace fs = std::filesystem;
using desktop::Samples;

const int kRate = desktop::SoundServer::kRate;
// The chime: two notes a fifth apart, the second 70 ms after the first.
const double kFirstNote = 987.77, kSecondNote = 1318.51;
const double kNoteGap = 0.070;
// Below the chime, above the other voices' fundamentals.
const double kHighPass = 700;
// When the game's script plays them, after the first chime.
const double kSecondChime = 5.4, kLoopStart = 0.8;
// The mixer starts a voice at its next device block (4096 frames).
const double kBlock = 4096.0 / kRate;
// A sanitizer build runs the audio threads several times slower, and on a
// busy machine their streams may run dry: the server then plays silence and
// everything after comes that much later.  A gap up to one device block is
// allowed (a busy test machine), in a sanitizer build up to half a second.
#ifdef GAMESHELL_SANITIZED_BUILD
const double kGapAllowed = 0.5;
#else
const double kGapAllowed = kBlock;
#endif

// The window's drawing: background, and one bar per playing voice, as wide
// as its volume allows in a 448-pixel track.
const uint32_t kBackground = 0x181c24, kLoopBar = 0x3fa7ff, kMusicBar = 0xc77dff;
const int kTrack = 448;

// This run's programs take SDL 1.2 from its reimplementation over SDL 2
// (cmake/Sdl12Compat.cmake names its folder for the check that proves it).
bool OnSdlOverSdl2() {
  const char* folder = std::getenv("GAMESHELL_SDL_EXPECT");
  return folder != nullptr && *folder != '\0';
}

// A process that has not been reaped and has not ended.
bool Alive(int pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const std::string stat = testsupport::ReadFile(path);
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

struct GameRun {
  std::string setupError;
  harness::RunResult launcher;
  int pid = -1;
  fs::path bundle, data;
  std::map<int, desktop::ServerStream> streams;  // by index, the game's only
  std::vector<unsigned long> windows;
  desktop::WindowInfo window;
  desktop::Image shot;
  Samples recording;  // mono, from the moment the game was started
  Samples music;      // the music's stream alone, from when it was seen
};

class SampleGameOnDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Temp = new harness::TempDir();
    s_Run = new GameRun();
    const std::string dir = s_Temp->path();
    desktop::SoundServer sound(dir + "/sound");
    desktop::XDisplay display(dir + "/display", false);
    if (!sound.error().empty() || !display.error().empty()) {
      s_Run->setupError = sound.error() + display.error();
      return;
    }
    GameRun& run = *s_Run;
    run.bundle = bundle::CopyBundle(dir);
    const std::string home = dir + "/home";
    fs::create_directories(home);

    harness::RunOptions options;
    options.home = home;
    options.env = {{"SAMPLEGAME_DEMO_SECONDS", "6"},
                   // Nothing chosen for it: SDL and FluidSynth find the server.
                   {"SDL_VIDEODRIVER", ""},
                   {"SDL_AUDIODRIVER", ""},
                   {"TUNEBOX_AUDIO_DRIVER", ""},
                   {"TUNEBOX_AUDIO_FILE", ""}};
    for (const auto& entry : sound.ClientEnvironment()) options.env.insert(entry);
    for (const auto& entry : display.ClientEnvironment()) options.env.insert(entry);

    const std::string raw = dir + "/recording.raw";
    if (!sound.StartRecording(raw)) {
      run.setupError = "the recorder did not start:\n" + testsupport::ReadFile(dir + "/sound/recorder.log");
      return;
    }
    const size_t startFrame = sound.RecordedFrames();
    const std::string out = dir + "/game.out", err = dir + "/game.err";
    run.pid = harness::StartLauncher(bundle::Executable(run.bundle).string(), options, out, err);

    // While it plays: who is connected to the sound server, its window, and
    // a screenshot once the loop's bar is up.
    desktop::WaitUntil(
        [&] {
          for (const desktop::ServerStream& s : sound.Streams()) {
            if (s.pid != run.pid) continue;
            if (s.application == "FluidSynth" && !run.streams.count(s.index))
              sound.StartStreamRecording(s.index, dir + "/music.raw");
            run.streams[s.index] = s;
          }
          if (run.windows.empty()) {
            run.windows = display.FindWindows("^SampleGame$", 0);
            if (!run.windows.empty()) run.window = display.Describe(run.windows.front());
          } else if (run.shot.WidestRun(kLoopBar) == 0) {
            run.shot = display.Grab(run.window.x, run.window.y, run.window.width, run.window.height);
          }
          return !Alive(run.pid);
        },
        60000);
    run.launcher = harness::WaitLauncher(run.pid, 30000, out, err);
    // The last blocks still on their way through the server.
    desktop::WaitUntil([] { return false; }, 300);
    sound.StopRecording();

    capture::Pcm pcm = capture::ReadMixerBlocks(raw);
    Samples all = desktop::Mono(pcm.samples, pcm.channels);
    if (startFrame < all.size()) run.recording.assign(all.begin() + static_cast<long>(startFrame), all.end());
    pcm = capture::ReadMixerBlocks(dir + "/music.raw");
    run.music = desktop::Mono(pcm.samples, pcm.channels);

    std::smatch m;
    const std::string list = testsupport::ReadFile(bundle::Resources(run.bundle) / "uninstall.log");
    if (std::regex_search(list, m, std::regex("File:(.*/)dsWrapLog\\.txt"))) run.data = m[1].str();
  }

  static void TearDownTestSuite() {
    delete s_Run;
    delete s_Temp;
  }

  void SetUp() override {
    ASSERT_TRUE(s_Run->setupError.empty()) << s_Run->setupError;
    ASSERT_FALSE(s_Run->launcher.timedOut) << s_Run->launcher.out << s_Run->launcher.err;
  }

  // Onsets of the chime's first note: where that tone rules a loud window
  // once the low voices (bass, knocks, loop) are filtered out.
  static std::vector<size_t> ChimeOnsets() {
    const Samples x = desktop::HighPass(s_Run->recording, kHighPass, kRate);
    const size_t window = kRate / 50, hop = kRate / 200;
    std::vector<size_t> onsets;
    for (size_t at = 0; at + window <= x.size(); at += hop) {
      if (!onsets.empty() && at < onsets.back() + kRate) continue;
      if (desktop::Rms(x, at, window) > 1500 && desktop::ToneShare(x, at, window, kFirstNote, kRate) > 0.5)
        onsets.push_back(at);
    }
    return onsets;
  }

  // Where the second note takes over from the first after an onset, or -1.
  static long SecondNoteAfter(size_t onset) {
    const Samples x = desktop::HighPass(s_Run->recording, kHighPass, kRate);
    const size_t window = kRate / 100, hop = kRate / 1000;
    for (size_t at = onset; at < onset + kRate / 4; at += hop) {
      const double first = desktop::ToneShare(x, at, window, kFirstNote, kRate);
      const double second = desktop::ToneShare(x, at, window, kSecondNote, kRate);
      if (second > 0.5 && second > first) return static_cast<long>(at);
    }
    return -1;
  }

  static harness::TempDir* s_Temp;
  static GameRun* s_Run;
};

harness::TempDir* SampleGameOnDesktop::s_Temp = nullptr;
GameRun* SampleGameOnDesktop::s_Run = nullptr;

TEST_F(SampleGameOnDesktop, FindsTheSoundServerByItselfWithTheMixerAndTheMusicAsTwoStreams) {
  const GameRun& run = *s_Run;
  EXPECT_EQ(run.launcher.exitStatus, 0) << run.launcher.out << run.launcher.err;
  std::string seen;
  const desktop::ServerStream* music = nullptr;
  const desktop::ServerStream* mixer = nullptr;
  size_t count = 0;
  for (const auto& [index, s] : run.streams) {
    seen += s.application + " / " + s.media + " / " + s.sampleSpec + "\n";
    // SDL 1.2's PulseAudio driver connects as "Test stream" for a moment while
    // it checks that the server is there; a slow run may list it in passing.
    if (s.application == "Test stream") continue;
    ++count;
    if (s.application == "FluidSynth")
      music = &s;
    else
      mixer = &s;
  }
  EXPECT_EQ(count, 2u) << seen;
  ASSERT_NE(music, nullptr) << seen;
  ASSERT_NE(mixer, nullptr) << seen;
  // The mixer's device as it asks for it: signed 16-bit stereo at 44100 Hz.
  EXPECT_EQ(mixer->sampleSpec, "s16le 2ch 44100Hz") << seen;

  ASSERT_FALSE(run.data.empty());
  const std::string mixerLog = testsupport::ReadFile(run.data / "dsWrapLog.txt");
  EXPECT_NE(mixerLog.find("Frequency: 44100\nFormat   : AUDIO_S16LSB\nInitialization OK"), std::string::npos)
      << mixerLog;
  const std::string gameLog = testsupport::ReadFile(run.data / "SampleGame.txt");
  EXPECT_EQ(gameLog.find("no audio device"), std::string::npos) << gameLog;
  EXPECT_EQ(run.launcher.out.find("No audio device could be opened"), std::string::npos) << run.launcher.out;
  // SDL's disk driver, had it been taken, writes this file in the current
  // folder (Resources).
  EXPECT_FALSE(fs::exists(bundle::Resources(run.bundle) / "sdlaudio.raw"));
}

TEST_F(SampleGameOnDesktop, RecordingHoldsBothChimesWithTheirTwoNotesOnTime) {
  const Samples& x = s_Run->recording;
  ASSERT_GT(x.size(), size_t(6 * kRate)) << "recorded " << x.size() << " frames";
  const std::vector<size_t> onsets = ChimeOnsets();
  std::string found;
  for (size_t onset : onsets) found += " " + std::to_string(double(onset) / kRate);
  ASSERT_EQ(onsets.size(), 2u) << "chimes found at (s):" << found;
  // PipeWire's PulseAudio server does not wait for a stream that runs dry:
  // it plays silence in the block's place, or drops what comes too late, so
  // on a busy machine what follows may come a gap earlier as well as later,
  // and the gap may fall inside a chime.  There one chime must still be
  // whole, and the other keeps its two notes in order within the gap.
  const bool pipeWire = desktop::ServerKindOfThisRun() == desktop::ServerKind::kPipeWire;
  const double dropped = pipeWire ? kGapAllowed : 0;
  const double spacing = double(onsets[1] - onsets[0]) / kRate;
  EXPECT_GT(spacing, kSecondChime - kBlock - 0.05 - dropped);
  EXPECT_LT(spacing, kSecondChime + kBlock + 0.05 + kGapAllowed);

  capture::Pcm effect = capture::ReadWave(bundle::Resources(s_Run->bundle) / "effect.wav");
  const Samples chime = desktop::Mono(effect.samples, effect.channels);
  ASSERT_FALSE(chime.empty());
  int whole = 0;
  for (size_t onset : onsets) {
    SCOPED_TRACE("chime at " + std::to_string(double(onset) / kRate) + " s");
    const long second = SecondNoteAfter(onset);
    ASSERT_GE(second, 0) << "no second note";
    const double noteGap = double(second - long(onset)) / kRate;
    // The sound itself, not only its pitches: the music (and later the other
    // voices) play under it.
    const desktop::Match m = desktop::BestMatch(x, chime, long(onset) - kRate / 50, long(onset) + kRate / 50);
    if (std::abs(noteGap - kNoteGap) <= 0.012 && m.correlation > 0.8) {
      ++whole;
    } else if (pipeWire) {
      EXPECT_GT(noteGap, kNoteGap - 0.012 - dropped);
      EXPECT_LT(noteGap, kNoteGap + 0.012 + kGapAllowed);
    } else {
      EXPECT_NEAR(noteGap, kNoteGap, 0.012);
      EXPECT_GT(m.correlation, 0.8);
    }
  }
  if (pipeWire) {
    EXPECT_GE(whole, 1) << "every chime had a gap inside";
  }
}

TEST_F(SampleGameOnDesktop, RecordingHoldsTheLoopStartingOver) {
  const Samples& x = s_Run->recording;
  const std::vector<size_t> onsets = ChimeOnsets();
  ASSERT_FALSE(onsets.empty());
  const long chime = long(onsets[0]);

  capture::Pcm loop = capture::DecodeAdpcm(bundle::Resources(s_Run->bundle) / "loop.adp");
  const Samples whole = desktop::Mono(loop.samples, loop.channels);
  ASSERT_GT(whole.size(), size_t(kRate));
  const Samples opening(whole.begin(), whole.begin() + 8192);
  const long expected = chime + long(kLoopStart * kRate);
  const desktop::Match first = desktop::BestMatch(x, opening, expected - long(kBlock * kRate) - 500,
                                                  expected + long((kBlock + kGapAllowed) * kRate) + 500);
  EXPECT_GT(first.correlation, 0.8) << "the loop's opening is not where it should start";
  // Straight after its last frame it starts again; a gap means the stream
  // ran dry on its way to the server.
  const long again = first.at + long(whole.size());
  const desktop::Match second =
      desktop::BestMatch(x, opening, again - kRate / 10, again + long((0.1 + kGapAllowed) * kRate));
  EXPECT_GT(second.correlation, 0.8);
  // PipeWire's server drops a block that comes late, which moves what
  // follows earlier (see the chimes' check).
  const long dropped =
      desktop::ServerKindOfThisRun() == desktop::ServerKind::kPipeWire ? long(kGapAllowed * kRate) : 0;
  EXPECT_GE(second.at, again - dropped) << "second pass early by " << again - second.at << " frames";
  EXPECT_LE(second.at - again, long(kGapAllowed * kRate))
      << "the stream ran dry for " << second.at - again << " frames";
}

TEST_F(SampleGameOnDesktop, MusicStreamAtTheServerCarriesTheTune) {
  // The tune lasts the whole demo; its stream, recorded on its own, must
  // sound for most of it.
  const Samples& music = s_Run->music;
  ASSERT_GT(music.size(), size_t(4 * kRate)) << "recorded " << music.size() << " frames of the music";
  size_t sounding = 0, windows = 0;
  for (size_t at = 0; at + kRate / 20 <= music.size(); at += kRate / 20, ++windows)
    if (desktop::Rms(music, at, kRate / 20) > 100) ++sounding;
  EXPECT_GT(sounding, windows / 2) << sounding << " of " << windows << " windows of 50 ms sound";
}

TEST_F(SampleGameOnDesktop, WindowIsOnTheXServerWithItsSizeAndTitles) {
  const GameRun& run = *s_Run;
  ASSERT_EQ(run.windows.size(), 1u);
  EXPECT_TRUE(run.window.viewable);
  EXPECT_EQ(run.window.width, 480);
  EXPECT_EQ(run.window.height, 200);
  EXPECT_EQ(run.window.title, "SampleGame");
  // SDL 1.2 over SDL 2 drops the icon title SDL_WM_SetCaption is given: SDL 2
  // has no such title, and the window's WM_ICON_NAME stays unset.  The
  // classic library sets it.
  if (OnSdlOverSdl2())
    EXPECT_TRUE(run.window.iconTitle.empty() || run.window.iconTitle == "Sample") << run.window.iconTitle;
  else
    EXPECT_EQ(run.window.iconTitle, "Sample");
}

TEST_F(SampleGameOnDesktop, ScreenshotShowsOneBarPerPlayingVoiceAtItsVolume) {
  const desktop::Image& shot = s_Run->shot;
  ASSERT_EQ(shot.width, 480) << "no screenshot";
  // The loop at full volume, the music at the game's 0.8.
  EXPECT_EQ(shot.WidestRun(kLoopBar), kTrack);
  EXPECT_EQ(shot.WidestRun(kMusicBar), int(0.8f * kTrack));
  EXPECT_EQ(shot.Pixel(0, 0), kBackground);
  EXPECT_EQ(shot.Pixel(shot.width - 1, shot.height - 1), kBackground);
}

}  // namespace
