// The library entry, the mixer object's life and the audio device, checked
// through the log the object writes.  Runs on SDL's dummy audio driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "MixerTestSupport.h"

namespace {

const bool kDriverChosen = mixertest::UseAudioDriver("dummy");

using mixertest::Count;
using mixertest::LogText;
using mixertest::PatternSource;
using mixertest::ScratchDir;

std::string Address(const void* p) {
  char text[32];
  snprintf(text, sizeof text, "%08" PRIxPTR, reinterpret_cast<uintptr_t>(p));
  return text;
}

// The log after its path and opening lines (which the log's own tests cover).
std::string Body(const std::string& log) {
  size_t at = log.find("\n\n\n");
  return at == std::string::npos ? log : log.substr(at + 3);
}

TEST(MixerEntry, OneSharedObjectCountedByReference) {
  ScratchDir dir, other;
  dsWrapApi* first = dsWrapGetApi(dir.Prefix().c_str());
  dsWrapApi* second = dsWrapGetApi(other.Prefix().c_str());
  EXPECT_EQ(first, second);
  EXPECT_EQ(static_cast<Sonomix*>(first)->References(), 2);
  EXPECT_FALSE(mixertest::ReadFile(other.File("dsWrapLog.txt")).size()) << "the second folder is ignored";

  first->Release();
  EXPECT_EQ(g_dsWrap, first) << "one reference is left";
  second->Release();
  EXPECT_EQ(g_dsWrap, nullptr);

  // A new object starts the log afresh.
  std::string before = mixertest::ReadFile(dir.File("dsWrapLog.txt"));
  dsWrapApi* again = dsWrapGetApi(dir.Prefix().c_str());
  std::string after = LogText(dir);
  EXPECT_EQ(Count(after, " created\n"), 1u) << after;
  EXPECT_EQ(Count(after, "deleted"), 0u) << after;
  again->Release();
  EXPECT_EQ(Count(before, "Reference count: 0\n"), 1u);
}

TEST(MixerEntry, LogFolderIsAPlainPrefix) {
  ScratchDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(mkdir("sounds", 0755), 0);
  struct Case {
    const char* folder;
    const char* file;
  } cases[] = {
      {nullptr, "dsWrapLog.txt"},
      {"", "dsWrapLog.txt"},
      {"sounds/", "sounds/dsWrapLog.txt"},
      {"sounds", "soundsdsWrapLog.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder ? c.folder : "(null)");
    dsWrapApi* api = dsWrapGetApi(c.folder);
    api->Release();
    std::string text = mixertest::ReadFile(c.file);
    EXPECT_EQ(Count(text, "Sonomix instance"), 2u) << text;
    EXPECT_EQ(remove(c.file), 0);
  }
  // A folder longer than any path is refused, not cut: no log, no crash.
  std::string huge(10000, 'x');
  dsWrapApi* api = dsWrapGetApi((huge + "/").c_str());
  EXPECT_EQ(api->GetVersion(), 0x01000100u);
  api->Release();
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(MixerEntry, VersionAndIgnoredSettings) {
  ScratchDir dir;
  dsWrapApi* api = dsWrapGetApi(dir.Prefix().c_str());
  EXPECT_EQ(api->GetVersion(), 0x01000100u);
  EXPECT_STREQ(api->GetVersionString(), "1.0.1 EXPERIMENTAL");
  api->SetWindow(reinterpret_cast<void*>(0x1234));
  api->SetFormat(22050, 8, 1);
  Sonomix* mixer = static_cast<Sonomix*>(api);
  EXPECT_EQ(mixer->RequestedFormat().frequency, 22050);
  EXPECT_EQ(mixer->RequestedFormat().bits, 8);
  EXPECT_EQ(mixer->RequestedFormat().channels, 1);
  ASSERT_EQ(api->Init(), 1);
  std::string log = LogText(dir);
  EXPECT_NE(log.find("Frequency: 44100\nFormat   : AUDIO_S16LSB\nInitialization OK\n\n"), std::string::npos)
      << "the device is always 44100 Hz signed 16-bit:\n"
      << log;
  api->Release();
}

TEST(MixerEntry, LifeOfTheObjectInTheLog) {
  ScratchDir dir;
  Sonomix* mixer = mixertest::NewMixer(dir);
  std::string expected = "Sonomix instance " + Address(mixer) +
                         " created\n"
                         "Version: 1.0.1 EXPERIMENTAL  (01000100)\n\n";
  EXPECT_EQ(Body(LogText(dir)), expected);

  // Shutdown before Init and a second Init log nothing.
  mixer->Shutdown();
  ASSERT_EQ(mixer->Init(), 1);
  ASSERT_EQ(mixer->Init(), 1);
  expected += "Frequency: 44100\nFormat   : AUDIO_S16LSB\nInitialization OK\n\n";
  EXPECT_EQ(Body(LogText(dir)), expected);

  auto* shortSound = new PatternSource(44100, 16, 2, mixertest::Ramp(200, 1));
  auto* longSound = new PatternSource(44100, 16, 2, mixertest::Ramp(200, 2), 44101);
  unsigned int a = mixer->CreateBuffer(shortSound, 0);
  unsigned int b = mixer->CreateBuffer(longSound, 1);
  ASSERT_NE(a, 0u);
  ASSERT_EQ(b, a + 1);
  dsBuffer* va = mixer->FindBuffer(a);
  dsBuffer* vb = mixer->FindBuffer(b);
  expected += "[dsBuffer] Decompressing source " + Address(shortSound) + "\n";
  expected += "dsBuffer Instance " + Address(va) + " Created with handle " + std::to_string(a) + "\n";
  expected += "dsBuffer Instance " + Address(vb) + " Created with handle " + std::to_string(b) + "\n";
  EXPECT_EQ(Body(LogText(dir)), expected);
  shortSound->Release();
  longSound->Release();

  // The last reference ends everything, in this order: newest voice first.
  mixer->Release();
  expected += "\nShutting down...\n";
  expected += "dsBuffer Instance " + Address(vb) + " deleted\n";
  expected += "dsBuffer Instance " + Address(va) + " deleted\n";
  expected += "Shutdown OK\n";
  expected += "Reference count: 0\n";
  expected += "Sonomix instance " + Address(mixer) + " deleted\n";
  std::string log = mixertest::ReadFile(dir.File("dsWrapLog.txt"));
  std::string body = Body(log);
  EXPECT_EQ(body.substr(0, expected.size()), expected);
  EXPECT_NE(body.find("\n\nlog CLOSED", expected.size()), std::string::npos) << "the log is closed";
}

TEST(MixerEntry, ShutdownTwiceLogsOnceAndInitReopens) {
  ScratchDir dir;
  Sonomix* mixer = mixertest::NewMixer(dir);
  ASSERT_EQ(mixer->Init(), 1);
  mixer->Shutdown();
  mixer->Shutdown();
  std::string log = LogText(dir);
  EXPECT_EQ(Count(log, "\nShutting down...\n"), 1u);
  EXPECT_EQ(Count(log, "Shutdown OK\n"), 1u);
  EXPECT_FALSE(mixer->DeviceOpen());

  // The object stays usable: the device opens again, master volume survives.
  mixer->SetMasterVolume(0.25f);
  ASSERT_EQ(mixer->Init(), 1);
  EXPECT_EQ(mixer->GetMasterVolume(), 0.25f);
  EXPECT_EQ(Count(LogText(dir), "Initialization OK\n"), 2u);
  mixer->Release();
}

// The 1.2 interface over SDL 2 numbers itself from 1.2.50 on.
bool OnSdl2() {
  return SDL_Linked_Version()->patch >= 50;
}

// A failed Init leaves the object usable: once a device can be had, the next
// Init opens it.  An unknown driver name fails at different steps: the
// classic library starts its audio subsystem without any driver and only
// opening the device fails, while over SDL 2 starting the subsystem fails.
TEST(MixerEntry, DeviceFailuresAreLoggedAndLeaveTheObjectUsable) {
  struct Case {
    const char* driver;
    const char* file;
    const char* line;
  } cases[] = {
      {"disk", "/nonexistent-folder/out.raw", "SDL_OpenAudio FAILED\n\n"},
      {"no-such-driver", nullptr, OnSdl2() ? "SDL_InitSubSystem FAILED\n\n" : "SDL_OpenAudio FAILED\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    if (c.file) setenv("SDL_DISKAUDIOFILE", c.file, 1);
    ScratchDir dir;
    Sonomix* mixer = mixertest::NewMixer(dir);
    EXPECT_EQ(mixer->Init(), 0);
    auto* source = new PatternSource(44100, 16, 2, {1, 2});
    EXPECT_EQ(mixer->CreateBuffer(source, 0), 0u) << "no device, no voice";
    EXPECT_EQ(source->m_nRefCount, 1) << "the source is not touched";
    std::string log = LogText(dir);
    EXPECT_EQ(Count(log, c.line), 2u) << log;
    EXPECT_EQ(Count(log, "Shutting down"), 0u);
    EXPECT_FALSE(mixer->DeviceOpen());

    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(mixer->Init(), 1) << "a device that can be had now is opened";
    unsigned int voice = mixer->CreateBuffer(source, 0);
    EXPECT_NE(voice, 0u);
    source->Release();
    mixer->Release();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

}  // namespace
