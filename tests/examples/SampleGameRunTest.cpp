// The sample game, end to end: the assembled bundle runs headless with a
// short demo, and what it leaves behind (logs, the two captures, the
// preference store) shows all three deliverables working together.
#include <gtest/gtest.h>

#include <regex>

#include "BundleRun.h"
#include "Captures.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// The mixer's device block, in frames: a voice starts at a block boundary.
const size_t kBlockFrames = 4096;

// The game runs once for the whole suite, and each test only inspects what that one run left in
// the shared folder.
class SampleGameRun : public ::testing::Test {
 protected:
  // SDL's disk driver writes the mixer output to mixer.raw and the music driver writes music.wav;
  // the demo lasts 6 s within a 120-second limit.
  static void SetUpTestSuite() {
    // Kept on the heap so the folder, with the bundle copy and captures, is removed only in
    // TearDownTestSuite.
    s_Dir = new bundle::TempDir();
    const fs::path& dir = s_Dir->path();
    s_Bundle = bundle::CopyBundle(dir);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "prefs-all-users");
    s_Result = bundle::Run(s_Bundle, {},
                           {
                               {"HOME", (dir / "home").string()},
                               {"QMW_PREFS_ALL_USERS_DIR", (dir / "prefs-all-users").string()},
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""},
                               {"SDL_VIDEODRIVER", "dummy"},
                               // Blocks come faster than they play, so the
                               // capture always runs ahead of the script.
                               {"SDL_AUDIODRIVER", "disk"},
                               {"SDL_DISKAUDIOFILE", (dir / "mixer.raw").string()},
                               {"SDL_DISKAUDIODELAY", "30"},
                               {"TUNEBOX_AUDIO_DRIVER", "file"},
                               {"TUNEBOX_AUDIO_FILE", (dir / "music.wav").string()},
                               {"SAMPLEGAME_DEMO_SECONDS", "6"},
                           },
                           120);
    // The game rewrites the bundle's uninstall list for the data folder it
    // was really given; its mixer-log record names that folder.
    std::smatch m;
    std::string list = ReadFile(bundle::Resources(s_Bundle) / "uninstall.log");
    // The greedy group keeps everything up to the last slash before dsWrapLog.txt, e.g.
    // "File:/t/home/.../SampleGame/dsWrapLog.txt" gives "/t/home/.../SampleGame/". With no match
    // s_Data stays empty and SetUp fails every test.
    if (std::regex_search(list, m, std::regex("File:(.*/)dsWrapLog\\.txt"))) s_Data = m[1].str();
  }
  static void TearDownTestSuite() {
    delete s_Dir;
    s_Dir = nullptr;
  }

  // A fatal assertion in SetUp skips the test body, so no test reads captures from a run that
  // timed out or named no data folder.
  void SetUp() override {
    ASSERT_FALSE(s_Result.timedOut) << s_Result.output;
    ASSERT_FALSE(s_Data.empty()) << "uninstall.log names no data folder\n" << s_Result.output;
  }

  static fs::path Dir() { return s_Dir->path(); }

  static bundle::TempDir* s_Dir;
  static fs::path s_Bundle;
  static fs::path s_Data;
  static bundle::Result s_Result;
};

bundle::TempDir* SampleGameRun::s_Dir = nullptr;
fs::path SampleGameRun::s_Bundle;
fs::path SampleGameRun::s_Data;
bundle::Result SampleGameRun::s_Result;

// Each needle must appear after the previous one.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& needles) {
  // Each search starts past the end of the previous hit, so needles cannot overlap; the ASSERT
  // returns from this helper at the first miss.
  size_t at = 0;
  for (const std::string& needle : needles) {
    size_t found = text.find(needle, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << needle << "\"\n" << text;
    at = found + needle.size();
  }
}

size_t Count(const std::string& text, const std::regex& pattern) {
  // Counts non-overlapping matches.
  return static_cast<size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

TEST_F(SampleGameRun, ExitsWithStatusZero) {
  EXPECT_EQ(s_Result.exitStatus, 0) << s_Result.output;
  // Both sides end in a slash, as the regex capture keeps it.
  EXPECT_EQ(s_Data, Dir() / "home/Library/Application Support/Quillmarsh/SampleGame/");
}

TEST_F(SampleGameRun, LauncherLogShowsTheWholeRunAndTheGame) {
  std::string log = ReadFile(s_Data / "SampleGame.txt");
  ExpectInOrder(log, {
                         "EXE LOG opened",
                         "[main] Corvane Initialized: SampleGame\n",
                         "[main] Path: " + bundle::Resources(s_Bundle).string() + "\n",
                         "[main] Command line:\n",
                         "       " + bundle::Executable(s_Bundle).string() + "\n",
                         "[main] DllName: corvanec.dylib\n",
                         "[main] AppName: SampleGame  (Sample)\n",
                         "[main] SdlMainInit\n",
                         "[main] Creating GameTree\n",
                         "[game] Create, pass 1",
                         "[game] window 480x200",
                         "[game] mixer 1.0.1 EXPERIMENTAL\n",
                         "[game] effect.wav: voice ",
                         "[game] loop.adp: voice ",
                         "[game] knock set of 3: voice ",
                         "[game] music 1.0.1 RELEASE",
                         "[main] Running\n",
                         "[game] Run: demo of 6.0 s\n",
                         "start music",
                         "play chime",
                         "start ADPCM loop",
                         "start knock set",
                         "start stream voice",
                         "lower music volume",
                         "[game] music volume 0.35\n",
                         "stop knock set",
                         "[game] demo finished",
                         "[main] Closing\n",
                         "[game] Close\n",
                         "[game] closed\n",
                         "[main] SDL_Quit\n",
                         "[main] Unloading Corvane\n",
                         "[main] Exiting\n",
                         "EXE LOG closed",
                     });
  // The stream voice ended by itself and was freed on the game's thread.
  EXPECT_TRUE(
      std::regex_search(log, std::regex(R"(stream voice (\d+) ended\n.*whoosh\.wav: voice \1 freed)")))
      << log;
  // "restart requested" is trouble here because this run was not started with -restart; ": voice
  // 0" would mean a load handed back handle 0, which names no voice.
  for (const char* trouble : {"FAILED", "not loaded", "refused", "no audio device", "no window",
                              "did not start", "unknown voice", "restart requested", ": voice 0\n"})
    EXPECT_EQ(log.find(trouble), std::string::npos) << trouble << "\n" << log;
}

TEST_F(SampleGameRun, MixerLogShowsEveryVoiceCreatedAndDeletedWithoutWarnings) {
  std::string log = ReadFile(s_Data / "dsWrapLog.txt");
  size_t created = Count(log, std::regex("dsBuffer Instance [0-9a-f]+ Created with handle \\d+\n"));
  size_t deleted = Count(log, std::regex("dsBuffer Instance [0-9a-f]+ deleted\n"));
  // Chime, loop, knock set, stream voice.
  EXPECT_EQ(created, 4u) << log;
  // Every voice created must also be deleted.
  EXPECT_EQ(deleted, created) << log;
  // The mixer must be created, report its version, drop to no references and only then be deleted.
  ExpectInOrder(log, {"Sonomix instance", "created", "Version: 1.0.1 EXPERIMENTAL", "Reference count: 0\n",
                      "Sonomix instance", "deleted"});
  for (const char* warning : {"not found", "Can't mix", "FAILED"})
    EXPECT_EQ(log.find(warning), std::string::npos) << warning << "\n" << log;
}

TEST_F(SampleGameRun, MixerCaptureHoldsTheChimeSampleExactly) {
  capture::Pcm mix = capture::ReadMixerBlocks(Dir() / "mixer.raw");
  capture::Pcm chime = capture::ReadWave(bundle::Resources(s_Bundle) / "effect.wav");
  // The chime is mono and mixed to both channels, so it is spread with ToStereo before searching.
  ASSERT_EQ(chime.channels, 1);
  // Over 1000 frames, so a match cannot be a short run of silence found by chance.
  ASSERT_GT(chime.Frames(), 1000u);
  // Only block boundaries are tried, as a voice starts at a block boundary.
  EXPECT_GE(capture::FindAligned(mix, capture::ToStereo(chime), kBlockFrames), 0)
      << "the chime is not in the " << mix.Frames() << " captured frames";
}

TEST_F(SampleGameRun, MixerCaptureHoldsTheAdpcmLoopContinuingAcrossItsEnd) {
  capture::Pcm mix = capture::ReadMixerBlocks(Dir() / "mixer.raw");
  capture::Pcm loop = capture::DecodeAdpcm(bundle::Resources(s_Bundle) / "loop.adp");
  ASSERT_EQ(loop.channels, 2);
  const size_t length = loop.Frames();
  ASSERT_GT(length, 44100u) << "short enough to be decoded into a copy: not what this checks";

  capture::Pcm opening;
  opening.channels = 2;
  // The needle is the loop's first 4096 frames, which exist because the loop is longer than 44100
  // frames.
  opening.samples.assign(loop.samples.begin(), loop.samples.begin() + 2 * kBlockFrames);
  long start = capture::FindAligned(mix, opening, kBlockFrames);
  ASSERT_GE(start, 0) << "the loop's first block is not in the capture";

  // One whole pass, then the first block again straight after the last frame.
  EXPECT_TRUE(capture::Holds(mix, start, loop, 0, length)) << "first pass differs";
  // For example, with length 50000 and start 8192, frames 58192 onward must repeat the first
  // block, so the loop wrapped with no gap.
  EXPECT_TRUE(capture::Holds(mix, start + length, loop, 0, kBlockFrames)) << "the loop did not start over";
}

TEST_F(SampleGameRun, MusicCaptureIsNotSilent) {
  capture::Pcm music = capture::ReadWave(Dir() / "music.wav");
  ASSERT_GT(music.channels, 0) << "no readable music capture";
  // music.rate frames is one second, e.g. 44100 at 44100 Hz.
  EXPECT_GT(music.Frames(), static_cast<size_t>(music.rate));  // over a second of it
  // A peak above 300 out of 32767 rules out a capture of silence or near-silence.
  EXPECT_GT(capture::Peak(music), 300);
}

TEST_F(SampleGameRun, SingleInstanceRecordIsGone) {
  // The record lives somewhere in the preference stores; whichever file
  // holds it, no "PSN" key may be left in either.
  for (const fs::path& root : {Dir() / "home", Dir() / "prefs-all-users"}) {
    // Both roots were created in SetUpTestSuite, so the iterator never starts on a missing folder.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      // s_Data ends in a slash, so its parent_path is the log folder itself; this skips the files
      // directly in it, such as SampleGame.txt.
      if (entry.path().parent_path() == s_Data.parent_path()) continue;  // the logs
      EXPECT_EQ(ReadFile(entry.path()).find("PSN"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
