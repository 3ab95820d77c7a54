// The mixer's device through a sound server's outage: noticed, stood in
// for at the device's pace, and opened again once a server takes it.
#include "SonomixDeviceWatch.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include "Sonomix.h"

namespace {

// How often the device is looked at, and an open is tried while it is gone:
// a player hears the game again well within a second of the server's return,
// and a dead server costs four failed connects a second.
const std::chrono::milliseconds kLookEvery(250);

std::atomic<bool> g_bSimulatedGone{false};
std::atomic<void (*)()> g_pBeforeOpen{nullptr};
std::atomic<bool> g_bLost{false};

// SDL 2's value for a device that no longer plays, and the id of the one
// device the SDL 1.2 interface opens on it.
const int kSdl2AudioStopped = 0;
const Uint32 kSdl2LegacyDevice = 1;

}  // namespace

namespace sonomix_device {

void SimulateServerGone(bool gone) {
  g_bSimulatedGone.store(gone);
}

void SetBeforeOpenHook(void (*hook)()) {
  g_pBeforeOpen.store(hook);
}

bool Lost() {
  return g_bLost.load();
}

}  // namespace sonomix_device

SonomixDeviceWatch::SonomixDeviceWatch(Sonomix& mixer, const SDL_AudioSpec& desired,
                                       const SDL_AudioSpec& obtained)
    : m_Mixer(mixer), m_Desired(desired) {
  AdoptFormat(obtained);
  if (SDL_AudioDriverName(m_szDriver, sizeof m_szDriver) == nullptr) m_szDriver[0] = '\0';
  // The SDL 1.2 interface over SDL 2 keeps saying "playing" after the server
  // has gone, and SDL 2 below it knows.  Asked only when it is that
  // interface's device right now: an SDL 2 some other part of the game
  // loaded would report its device 1 as stopped for ever.
  m_pSdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (m_pSdl2 != nullptr) {
    m_pSdl2Status = reinterpret_cast<int (*)(Uint32)>(dlsym(m_pSdl2, "SDL_GetAudioDeviceStatus"));
    if (m_pSdl2Status != nullptr && m_pSdl2Status(kSdl2LegacyDevice) == kSdl2AudioStopped)
      m_pSdl2Status = nullptr;
  }
  g_bLost.store(false);
  m_Thread = std::thread(&SonomixDeviceWatch::Run, this);
}

SonomixDeviceWatch::~SonomixDeviceWatch() {
  Stop();
  if (m_pSdl2 != nullptr) dlclose(m_pSdl2);
  g_bLost.store(false);
}

void SonomixDeviceWatch::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_StopLock);
    m_bStop = true;
  }
  m_StopSignal.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
}

bool SonomixDeviceWatch::WaitUntil(Clock::time_point until) {
  std::unique_lock<std::mutex> lock(m_StopLock);
  return m_StopSignal.wait_until(lock, until, [this] { return m_bStop; });
}

void SonomixDeviceWatch::AdoptFormat(const SDL_AudioSpec& obtained) {
  // The block as the device hands it to the callback, so a stand-in block is
  // mixed exactly as a device block would be.
  int frameBytes = ((obtained.format & 0xff) / 8) * std::max<int>(obtained.channels, 1);
  m_nBlockFrames = obtained.samples > 0 ? obtained.samples : m_Desired.samples;
  m_nBlockBytes =
      obtained.size > 0 ? static_cast<int>(obtained.size) : m_nBlockFrames * std::max(frameBytes, 1);
  m_nRate = obtained.freq > 0 ? obtained.freq : m_Desired.freq;
  // Only here, never while mixing: a reopened device may ask for more.
  if (m_Scratch.size() < static_cast<size_t>(m_nBlockBytes)) m_Scratch.resize(m_nBlockBytes);
}

bool SonomixDeviceWatch::Lost() {
  if (g_bSimulatedGone.load()) return true;
  if (SDL_GetAudioStatus() == SDL_AUDIO_STOPPED) return true;
  return m_pSdl2Status != nullptr && m_pSdl2Status(kSdl2LegacyDevice) == kSdl2AudioStopped;
}

void SonomixDeviceWatch::CloseLostDevice() {
  // No callback may be running (on the SDL 2 interface they go on after the
  // loss) once the stand-in mixes in their place.
  SDL_PauseAudio(1);
  SDL_LockAudio();
  SDL_UnlockAudio();
  SDL_CloseAudio();
  m_bDeviceOpen = false;

  // Game time goes on at the device's pace from the last frame it took; the
  // blocks it missed since are mixed at once.
  m_nDeviceFramesAtLoss = m_Mixer.DeviceFrames();
  long long pace = m_Mixer.DevicePaceNs();
  m_Origin =
      pace != 0
          ? Clock::time_point(std::chrono::nanoseconds(pace + m_nDeviceFramesAtLoss * 1000000000LL / m_nRate))
          : Clock::now();
  m_nStandInFrames = 0;
  m_bScheduled = true;
  m_Mixer.GetLock();
  m_Mixer.SetDeviceSchedule(0);
  m_Mixer.ReleaseLock();
}

bool SonomixDeviceWatch::TryOpen() {
  if (void (*hook)() = g_pBeforeOpen.load()) hook();
  if (g_bSimulatedGone.load()) return false;
  // Whether the driver that played finds its server again, before SDL, asked
  // to start audio, tries every driver it has.  SDL 1.2 itself reports
  // success with no driver found: the driver's name tells.
  if (m_szDriver[0] != '\0' && SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    char found[sizeof m_szDriver];
    const bool available =
        SDL_AudioInit(m_szDriver) == 0 && SDL_AudioDriverName(found, sizeof found) != nullptr;
    SDL_AudioQuit();
    if (!available) return false;
  }
  // Each failed attempt leaves SDL audio stopped, so the next one starts it
  // over and finds a server that has come back.
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_AudioSpec desired = m_Desired;
  SDL_AudioSpec obtained = {};
  if (SDL_OpenAudio(&desired, &obtained) < 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  AdoptFormat(obtained);
  m_Mixer.SetDeviceRate(m_nRate);
  return true;
}

long long SonomixDeviceWatch::FramesMixedSinceLoss() const {
  return m_nStandInFrames + (m_Mixer.DeviceFrames() - m_nDeviceFramesAtLoss);
}

SonomixDeviceWatch::Clock::time_point SonomixDeviceWatch::NextBlockDue() const {
  long long frames = FramesMixedSinceLoss() + m_nBlockBytes / 4;
  return m_Origin + std::chrono::nanoseconds(frames * 1000000000LL / m_nRate);
}

// Mixes, into nothing, every block game time is owed by `now`: one block's
// mix is exactly the device's (the same length, the same arithmetic), so
// ends are reported in the block where the device would have reported them.
void SonomixDeviceWatch::StandIn(Clock::time_point now) {
  // Beside a returned device, only a stall is stood in for: a device a
  // block late now and then keeps its blocks.
  const auto slack = m_bDeviceOpen ? std::chrono::nanoseconds(m_nBlockFrames * 1000000000LL / m_nRate)
                                   : std::chrono::nanoseconds(0);
  while (NextBlockDue() + slack <= now) {
    m_Mixer.GetLock();
    m_Mixer.OnCallback(m_Scratch.data(), m_nBlockBytes);
    m_nStandInFrames += m_nBlockBytes / 4;
    if (m_bDeviceOpen) PublishSchedule();
    m_Mixer.ReleaseLock();
    m_LastStandIn = Clock::now();
  }
}

// Where the device's frame 0 falls on the schedule, for the device's own
// check that it does not run ahead of it.  Under the mixer's lock.
void SonomixDeviceWatch::PublishSchedule() {
  auto zero = m_Origin +
              std::chrono::nanoseconds((m_nStandInFrames - m_nDeviceFramesAtLoss) * 1000000000LL / m_nRate);
  m_Mixer.SetDeviceSchedule(
      std::chrono::duration_cast<std::chrono::nanoseconds>(zero.time_since_epoch()).count());
}

void SonomixDeviceWatch::Run() {
  auto nextLook = Clock::now() + kLookEvery;
  auto nextTry = nextLook;
  for (;;) {
    if (m_bDeviceOpen) {
      if (m_bScheduled) {
        StandIn(Clock::now());
        // Back to the device alone once it has played a second of its own
        // and kept pace for a second without the stand-in, and in any case a
        // few seconds after the return: a device whose pace differs from the
        // old one's must not be corrected for ever.
        const auto now = Clock::now();
        if (m_Mixer.DeviceFrames() - m_nDeviceFramesAtReturn >= m_nRate &&
            (now - m_LastStandIn >= std::chrono::seconds(1) || now - m_Return >= std::chrono::seconds(4))) {
          m_Mixer.GetLock();
          m_Mixer.SetDeviceSchedule(0);
          m_Mixer.ReleaseLock();
          m_bScheduled = false;
        }
      }
      if (Clock::now() >= nextLook) {
        nextLook = Clock::now() + kLookEvery;
        if (Lost()) {
          CloseLostDevice();
          g_bLost.store(true);
          fputs("Sonomix: the sound device is lost; the game goes on silently until it is back\n", stderr);
          nextTry = Clock::now() + kLookEvery;
          continue;
        }
      }
      auto wake = nextLook;
      if (m_bScheduled)
        wake = std::min(wake,
                        NextBlockDue() + std::chrono::nanoseconds(m_nBlockFrames * 1000000000LL / m_nRate));
      if (WaitUntil(wake)) return;
      continue;
    }

    StandIn(Clock::now());
    if (Clock::now() >= nextTry) {
      if (TryOpen()) {
        // Paused until game time has caught up with the attempt, so the
        // device goes on from where the stand-in left off.
        StandIn(Clock::now());
        m_nDeviceFramesAtReturn = m_Mixer.DeviceFrames();
        m_bDeviceOpen = true;
        m_LastStandIn = m_Return = Clock::now();
        m_Mixer.GetLock();
        PublishSchedule();
        m_Mixer.ReleaseLock();
        g_bLost.store(false);
        SDL_PauseAudio(0);
        fputs("Sonomix: the sound device is back\n", stderr);
        nextLook = Clock::now() + kLookEvery;
        continue;
      }
      nextTry = Clock::now() + kLookEvery;
    }
    if (WaitUntil(std::min(nextTry, NextBlockDue()))) return;
  }
}
