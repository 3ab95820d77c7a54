// The SDL audio device: opened by Init (also on the first voice), closed by
// Shutdown, which also frees every voice once no block can be running.
#include <SDL.h>

#include <chrono>

#include "Sonomix.h"
#include "SonomixDeviceWatch.h"
#include "sonomix/cvLog.h"

namespace {

const char* FormatName(Uint16 format) {
  switch (format) {
    case 0x0008: return "AUDIO_U8";
    case 0x8008: return "AUDIO_S8";
    case 0x0010: return "AUDIO_U16LSB";
    case 0x8010: return "AUDIO_S16LSB";
    case 0x1010: return "AUDIO_U16MSB";
    case 0x9010: return "AUDIO_S16MSB";
    default: return "<unknown Format>";
  }
}

}  // namespace

int Sonomix::Init() {
  if (m_bInitialized) return 1;

  // A failed Init leaves SDL audio as it found it, so the next Init starts
  // over and may pick a driver or device that has become available.  The
  // classic library otherwise keeps a subsystem started without any driver,
  // and the one over SDL 2 may report a subsystem whose start failed as
  // started; either way every later Init would fail.
  const bool startsAudio = SDL_WasInit(SDL_INIT_AUDIO) == 0;
  if (startsAudio && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Shutdown();
    cvLogf("SDL_InitSubSystem FAILED\n\n");
    return 0;
  }

  SDL_AudioSpec desired = {};
  desired.freq = 44100;
  desired.format = AUDIO_S16LSB;
  desired.channels = 2;
  desired.silence = 0;
  desired.samples = 4096;
  desired.size = 0;
  desired.callback = AudioCallback;
  desired.userdata = this;
  SDL_AudioSpec obtained = {};
  if (SDL_OpenAudio(&desired, &obtained) < 0) {
    if (startsAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Shutdown();
    cvLogf("SDL_OpenAudio FAILED\n\n");
    return 0;
  }

  // Open before the first block: the stream callback may create a voice,
  // and that voice's Init must find the device it is running on.
  m_bInitialized = 1;
  m_nDevicePaceNs.store(0);
  m_nDeviceRate.store(obtained.freq > 0 ? obtained.freq : desired.freq);
  SDL_PauseAudio(0);
  // From here on the device may be lost and opened again, off this thread.
  m_pWatch.reset(new SonomixDeviceWatch(*this, desired, obtained));
  cvLogf("Frequency: %i\n", obtained.freq);
  cvLogf("Format   : %s\n", FormatName(obtained.format));
  cvLogf("Initialization OK\n\n");
  return 1;
}

void Sonomix::Shutdown() {
  if (!m_bInitialized) return;
  cvLogf("\nShutting down...\n");

  // The watch ends first (after an open it may be in), so the device is
  // this thread's alone; during an outage it is already closed.  Pausing
  // stops new blocks; one pass through SDL's lock waits out the block that
  // may be running right now.
  bool deviceOpen = true;
  if (m_pWatch) {
    m_pWatch->Stop();
    deviceOpen = m_pWatch->DeviceOpen();
    m_pWatch.reset();
  }
  if (deviceOpen) {
    SDL_PauseAudio(1);
    SDL_LockAudio();
    SDL_UnlockAudio();
    SDL_CloseAudio();
  }

  dsBuffer* voice = m_pBuffers;
  m_pBuffers = nullptr;
  while (voice != nullptr) {
    dsBuffer* next = voice->m_pNext;
    delete voice;
    voice = next;
  }

  m_bInitialized = 0;
  cvLogf("Shutdown OK\n");
}

void Sonomix::GetLock() {
  m_VoiceLock.lock();
}

void Sonomix::ReleaseLock() {
  m_VoiceLock.unlock();
}

void Sonomix::OnDeviceBlock(void* stream, int length) {
  GetLock();
  OnCallback(stream, length);
  long long frames = m_nDeviceFrames.load() + length / 4;
  m_nDeviceFrames.store(frames);
  ReleaseLock();

  // A device may take its blocks in pairs, or a few milliseconds early or
  // late; averaged over about eight blocks, its pace is what game time
  // follows once it is lost.
  long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  long long due = now - frames * 1000000000LL / m_nDeviceRate.load();
  long long pace = m_nDevicePaceNs.load();
  m_nDevicePaceNs.store(pace == 0 ? due : pace + (due - pace) / 8);
}
