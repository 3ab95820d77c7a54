#pragma once

#include <chrono>
#include <string>

#include "DemoScript.h"
#include "StreamEnds.h"
#include "VoiceBars.h"

class dsWrapApi;
class TuneboxApi;

// The sample game: a window with one bar per playing voice, and a few seconds
// of sound and music played by a fixed script (DemoScript).  It shows an engine
// library's side of the contract: the names it reports, the mixer obtained
// with the data folder for its log, the music object, a stream voice whose end
// arrives on the audio thread and is freed on the game's thread, and a clean
// close that gives back every reference.
//
// The launcher calls it on its main thread only.
class SampleGame {
 public:
  static SampleGame& Instance();

  static void FillAppName(char* shortName, char* longName, char* appId, int* build);

  // 0 to go on with Run, non-zero to skip it (the launcher still calls Close).
  int Create(int argc, char** argv);
  // Returns on a quit event (window closed, Quit item, Ctrl+C, Escape) or
  // when the demo script has finished.
  void Run();
  // Releases everything; non-zero asks the launcher for another pass.
  int Close();
  // A message from the launcher ("OpenFile|...", "CommandLine|...").
  void OnMessage(const char* message);

 private:
  void OpenWindow();
  void OpenMixer();
  void LoadSounds();
  void LoadKnocks();
  void OpenMusic();
  void Perform(Cue cue);
  void FreeEndedStreams();
  void Draw();
  void DrawMessageMarks();
  void ShowMessage(const char* message);
  void FreeVoice(unsigned int* handle, const char* name);
  double Elapsed() const;

  // The mixer's stream callback: runs on the audio thread.
  static void OnStreamEnd(unsigned int handle);
  static StreamEnds s_Ended;

  bool m_bCreated = false;
  bool m_bRestartWanted = false;
  int m_nRestartsGiven = 0;
  int m_nPass = 0;
  std::string m_sHeldMessages;
  int m_nMessages = 0;
  static constexpr size_t kCaptionMessage = 60;
  static constexpr int kMaxMessageMarks = 32;

  SDL_Surface* m_pScreen = nullptr;
  dsWrapApi* m_pMixer = nullptr;
  TuneboxApi* m_pMusic = nullptr;
  unsigned int m_hEffect = 0;
  unsigned int m_hLoop = 0;
  unsigned int m_hKnocks = 0;
  unsigned int m_hWhoosh = 0;

  VoiceBars m_Bars;
  std::chrono::steady_clock::time_point m_Start;
};
