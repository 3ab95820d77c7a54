#include "SampleGame.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <cstring>

#include "UninstallList.h"
#include "launcher/HostServices.h"
#include "sonomix/dsSource.h"
#include "sonomix/dsWrapApi.h"
#include "tunebox/TuneboxApi.h"

namespace {

// The sounds lie in the Resources folder, which the launcher makes current.
const char kEffectFile[] = "effect.wav";
const char kLoopFile[] = "loop.adp";
const char kWhooshFile[] = "whoosh.wav";
const char kTuneFile[] = "tune.mid";
struct Knock {
  const char* file;
  int weight;
};
// The low knock is heard most often, the high one least.
const Knock kKnocks[] = {{"knock_1.wav", 4}, {"knock_2.wav", 2}, {"knock_3.wav", 1}};

const float kMusicVolume = 0.8f;
const float kLoweredMusicVolume = 0.35f;

void CopyName(char* to, const char* from) {
  std::snprintf(to, kHostNameSize, "%s", from);
}

}  // namespace

StreamEnds SampleGame::s_Ended;

SampleGame& SampleGame::Instance() {
  static SampleGame game;
  return game;
}

void SampleGame::FillAppName(char* shortName, char* longName, char* appId, int* build) {
  // The long name names the data folder and the preferences record, so it
  // keeps to characters that are safe in both.
  CopyName(shortName, "Sample");
  CopyName(longName, "SampleGame");
  CopyName(appId, "samplegame");
  *build = 8;
}

int SampleGame::Create(int argc, char** argv) {
  ++m_nPass;
  m_bCreated = true;
  m_bRestartWanted = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-restart") == 0) m_bRestartWanted = m_nRestartsGiven == 0;
  Logf("[game] Create, pass %d, %d argument(s), data folder %s\n", m_nPass, argc, g_UserPath);
  if (!m_sHeldMessages.empty()) {
    Logf("%s", m_sHeldMessages.c_str());
    m_sHeldMessages.clear();
  }

  int listed = RefreshUninstallList("uninstall.log", UninstallListText(g_UserPath, g_AppFilename));
  if (listed > 0) Logf("[game] uninstall.log now lists the data folder %s\n", g_UserPath);
  if (listed < 0) Logf("[game] could not write uninstall.log\n");

  OpenWindow();
  OpenMixer();
  LoadSounds();
  OpenMusic();
  return 0;
}

void SampleGame::OpenWindow() {
  m_pScreen = SDL_SetVideoMode(480, 200, 0, SDL_SWSURFACE);
  if (!m_pScreen) {
    Logf("[game] no window: %s\n", SDL_GetError());
    return;
  }
  SDL_WM_SetCaption(g_AppNameLong, g_AppNameShort);
  Logf("[game] window %dx%d, %d bits per pixel\n", m_pScreen->w, m_pScreen->h,
       m_pScreen->format->BitsPerPixel);
  Draw();
}

void SampleGame::OpenMixer() {
  // The mixer writes "dsWrapLog.txt" into the folder it is given; the data
  // folder ends in "/", as the mixer's plain prefix needs.
  m_pMixer = dsWrapGetApi(g_UserPath);
  if (!m_pMixer) {
    Logf("[game] no mixer\n");
    return;
  }
  Logf("[game] mixer %s\n", m_pMixer->GetVersionString());
  m_pMixer->SetStreamCallback(&SampleGame::OnStreamEnd);
  if (!m_pMixer->Init()) Logf("[game] no audio device: the game runs silent\n");
}

void SampleGame::LoadSounds() {
  if (!m_pMixer) return;
  m_hEffect = m_pMixer->CreateBufferAndSource(kEffectFile, 0);
  Logf("[game] %s: voice %u\n", kEffectFile, m_hEffect);
  // Longer than a second, so the mixer decodes it block by block while it
  // plays instead of keeping a decoded copy.
  m_hLoop = m_pMixer->CreateBufferAndSource(kLoopFile, 0);
  Logf("[game] %s: voice %u\n", kLoopFile, m_hLoop);
  LoadKnocks();
}

void SampleGame::LoadKnocks() {
  dsSource* mux = m_pMixer->CreateMuxSource();
  if (!mux) {
    Logf("[game] no multiplexing source\n");
    return;
  }
  int added = 0;
  for (const Knock& knock : kKnocks) {
    dsSource* source = m_pMixer->CreateWaveSource();
    if (!source) continue;
    if (!source->Load(knock.file, 0, 0))
      Logf("[game] %s: not loaded\n", knock.file);
    else if (mux->AddSource(source, knock.weight))
      ++added;
    else
      Logf("[game] %s: refused by the set\n", knock.file);
    // The set holds its own reference now; ours goes.
    source->Release();
  }
  // The mixer plays a set as it is, without a decoded copy: looping, it moves
  // from one variation to the next until stopped.
  if (added > 0) m_hKnocks = m_pMixer->CreateBuffer(mux, 0);
  Logf("[game] knock set of %d: voice %u\n", added, m_hKnocks);
  mux->Release();
}

void SampleGame::OpenMusic() {
  m_pMusic = TuneboxGetApi();
  if (!m_pMusic) {
    Logf("[game] no music player\n");
    return;
  }
  Logf("[game] music %s on %s\n", m_pMusic->GetVersionString(), m_pMusic->GetPort());
  m_pMusic->SetVolume(kMusicVolume);
  if (!m_pMusic->LoadFile(kTuneFile)) Logf("[game] %s: not loaded\n", kTuneFile);
}

void SampleGame::Run() {
  DemoScript script(DemoScript::LengthFromEnvironment());
  Logf("[game] Run: demo of %.1f s\n", script.Length());
  m_Start = std::chrono::steady_clock::now();
  double nextFrame = 0.0;
  bool quit = false;
  while (!quit && !script.Finished()) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) {
        Logf("[game] quit event at %.2f s\n", Elapsed());
        quit = true;
      } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
        Logf("[game] Escape at %.2f s\n", Elapsed());
        quit = true;
      } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_SPACE) {
        Perform(Cue::PlayEffect);
      }
    }
    Cue cue;
    while (!quit && script.Next(Elapsed(), &cue)) Perform(cue);
    FreeEndedStreams();
    if (Elapsed() >= nextFrame) {
      Draw();
      nextFrame = Elapsed() + 1.0 / 30.0;
    }
    SDL_Delay(5);
  }
  if (!quit) Logf("[game] demo finished at %.2f s\n", Elapsed());
}

double SampleGame::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
}

void SampleGame::Perform(Cue cue) {
  Logf("[game] %5.2f s: %s\n", Elapsed(), CueName(cue));
  switch (cue) {
    case Cue::StartMusic:
      if (m_pMusic && !m_pMusic->Play()) Logf("[game] music did not start\n");
      break;
    case Cue::PlayEffect:
      if (m_pMixer && m_hEffect) m_pMixer->Play(m_hEffect, 0);
      break;
    case Cue::StartLoop:
      if (m_pMixer && m_hLoop) m_pMixer->Play(m_hLoop, 1);
      break;
    case Cue::DuckLoop:
      if (m_pMixer && m_hLoop) m_pMixer->SetVolume(m_hLoop, 0.5f);
      break;
    case Cue::StartKnocks:
      if (m_pMixer && m_hKnocks) {
        m_pMixer->SetVolume(m_hKnocks, 0.7f);
        m_pMixer->Play(m_hKnocks, 1);
      }
      break;
    case Cue::StartWhoosh:
      if (m_pMixer && !m_hWhoosh) {
        // A stream voice: its end is reported through the stream callback,
        // and the game frees it then.
        m_hWhoosh = m_pMixer->CreateBufferAndSource(kWhooshFile, 1);
        Logf("[game] %s: stream voice %u\n", kWhooshFile, m_hWhoosh);
        if (m_hWhoosh) m_pMixer->Play(m_hWhoosh, 0);
      }
      break;
    case Cue::LowerMusic:
      if (m_pMusic) {
        m_pMusic->SetVolume(kLoweredMusicVolume);
        Logf("[game] music volume %.2f\n", m_pMusic->GetVolume());
      }
      break;
    case Cue::StopKnocks:
      if (m_pMixer && m_hKnocks) m_pMixer->Stop(m_hKnocks);
      break;
    case Cue::End: break;
  }
}

void SampleGame::OnStreamEnd(unsigned int handle) {
  s_Ended.Post(handle);
}

void SampleGame::FreeEndedStreams() {
  while (unsigned int handle = s_Ended.Take()) {
    if (handle == m_hWhoosh) {
      Logf("[game] %5.2f s: stream voice %u ended\n", Elapsed(), handle);
      FreeVoice(&m_hWhoosh, kWhooshFile);
    } else {
      Logf("[game] stream end for unknown voice %u\n", handle);
    }
  }
}

void SampleGame::Draw() {
  m_Bars.Clear();
  if (m_pMixer) {
    const struct {
      unsigned int handle;
      unsigned int colour;
    } voices[] = {{m_hEffect, 0xffd23f}, {m_hLoop, 0x3fa7ff}, {m_hKnocks, 0xff7a3f}, {m_hWhoosh, 0x7dff8a}};
    for (const auto& voice : voices)
      if (voice.handle && m_pMixer->GetStatus(voice.handle) > 0)
        m_Bars.Add(m_pMixer->GetVolume(voice.handle), voice.colour);
  }
  if (m_pMusic && m_pMusic->IsPlaying()) m_Bars.Add(m_pMusic->GetVolume(), 0xc77dff);
  m_Bars.Draw(m_pScreen);
  DrawMessageMarks();
}

void SampleGame::DrawMessageMarks() {
  if (!m_pScreen || m_nMessages == 0) return;
  const Uint32 white = SDL_MapRGB(m_pScreen->format, 0xff, 0xff, 0xff);
  for (int k = 0; k < m_nMessages && k < kMaxMessageMarks; ++k) {
    SDL_Rect mark = {static_cast<Sint16>(8 + 14 * k), static_cast<Sint16>(m_pScreen->h - 14), 10, 10};
    SDL_FillRect(m_pScreen, &mark, white);
  }
  SDL_UpdateRect(m_pScreen, 0, m_pScreen->h - 16, m_pScreen->w, 16);
}

void SampleGame::FreeVoice(unsigned int* handle, const char* name) {
  if (!*handle || !m_pMixer) return;
  m_pMixer->FreeBuffer(*handle);
  Logf("[game] %s: voice %u freed\n", name, *handle);
  *handle = 0;
}

int SampleGame::Close() {
  Logf("[game] Close\n");
  if (m_pMusic) {
    m_pMusic->Stop();
    // The music object is not counted: this ends it for every holder.
    m_pMusic->Release();
    m_pMusic = nullptr;
  }
  if (m_pMixer) {
    // No more stream ends after the voices are gone; any still waiting are
    // for voices freed here anyway.
    FreeVoice(&m_hWhoosh, kWhooshFile);
    FreeVoice(&m_hKnocks, "knock set");
    FreeVoice(&m_hLoop, kLoopFile);
    FreeVoice(&m_hEffect, kEffectFile);
    m_pMixer->SetStreamCallback(nullptr);
    m_pMixer->Release();  // the last reference: the device closes
    m_pMixer = nullptr;
  }
  while (s_Ended.Take()) {
  }
  // The window belongs to SDL's video subsystem, which the launcher shuts
  // down after this returns.
  m_pScreen = nullptr;
  m_bCreated = false;

  if (m_bRestartWanted) {
    ++m_nRestartsGiven;
    m_bRestartWanted = false;
    Logf("[game] asking for a restart\n");
    return 1;
  }
  Logf("[game] closed\n");
  return 0;
}

void SampleGame::OnMessage(const char* message) {
  if (!message) return;
  // Between passes the launcher's log is closed, and writing would open it
  // afresh and empty it: such messages wait for the next Create.
  if (m_bCreated) {
    Logf("[game] message: %s\n", message);
    ShowMessage(message);
  } else {
    m_sHeldMessages += std::string("[game] message (held): ") + message + "\n";
  }
}

// The player sees that the game heard them (started again, or a document
// opened with it): the title names the last message, and one mark per
// message so far lines the bottom of the window.
void SampleGame::ShowMessage(const char* message) {
  ++m_nMessages;
  if (!m_pScreen) return;
  std::string text(message);
  if (text.size() > kCaptionMessage) text = text.substr(0, kCaptionMessage) + "...";
  const std::string caption = std::string(g_AppNameLong) + " - " + text;
  SDL_WM_SetCaption(caption.c_str(), g_AppNameShort);
  Draw();
}
