#pragma once

// Keeps the mixer's sound alive across a sound server that goes away and
// comes back.  A small thread of the mixer looks at the device every 250 ms;
// once the device is lost it closes it, mixes the blocks the device would
// have asked for into nothing at the device's own pace (so game time, and
// with it stream ends and one-shot voices, goes on), and opens the same
// format again as soon as a server takes it.  Everything slow happens on this
// thread: an engine call never waits for an open, only for one block's mix.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class Sonomix;

class SonomixDeviceWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts watching a device that `desired` opened as `obtained` and that
  // already plays.
  SonomixDeviceWatch(Sonomix& mixer, const SDL_AudioSpec& desired, const SDL_AudioSpec& obtained);
  // Stops the thread (waiting for an open it may be in) without touching the
  // device.
  ~SonomixDeviceWatch();
  SonomixDeviceWatch(const SonomixDeviceWatch&) = delete;
  SonomixDeviceWatch& operator=(const SonomixDeviceWatch&) = delete;

  // Ends the thread.  Afterwards DeviceOpen tells whether an SDL device is
  // open (playing or paused) for the caller to close.
  void Stop();
  bool DeviceOpen() const { return m_bDeviceOpen; }

 private:
  void Run();
  bool Lost();
  void CloseLostDevice();
  bool TryOpen();
  void AdoptFormat(const SDL_AudioSpec& obtained);
  long long FramesMixedSinceLoss() const;
  Clock::time_point NextBlockDue() const;
  void StandIn(Clock::time_point now);
  void PublishSchedule();
  // Waits until `until` or Stop; true when stopping.
  bool WaitUntil(Clock::time_point until);

  Sonomix& m_Mixer;
  SDL_AudioSpec m_Desired;

  // What the device asked for: bytes per block and the time one block takes.
  int m_nBlockBytes = 0;
  int m_nBlockFrames = 0;
  int m_nRate = 0;
  std::vector<unsigned char> m_Scratch;  // the "device" blocks mixed into nothing

  // Game time's schedule from the loss on: output frames are due at the
  // device's rate from m_Origin, and whatever the device does not take in
  // time the stand-in mixes.  It holds through the outage and after the
  // return until the device keeps pace by itself: a newly opened stream may
  // take its first blocks and then none for a second or two while the server
  // fills its latency, and game time must not stand still meanwhile.
  Clock::time_point m_Origin;
  long long m_nDeviceFramesAtLoss = 0;
  long long m_nDeviceFramesAtReturn = 0;
  long long m_nStandInFrames = 0;
  Clock::time_point m_LastStandIn;
  Clock::time_point m_Return;
  bool m_bScheduled = false;

  // The driver that opened the device ("pulse", "alsa", ...), or empty.  A
  // retry asks that driver alone: SDL walking every driver while the server
  // is away would have libasound print its complaints four times a second.
  char m_szDriver[32] = {};

  // The SDL 2 library under the SDL 1.2 interface, if any: its device status
  // sees a lost server while the SDL 1.2 status still says playing.
  void* m_pSdl2 = nullptr;
  int (*m_pSdl2Status)(Uint32) = nullptr;

  bool m_bDeviceOpen = true;  // this thread's own, read by others after Stop
  std::mutex m_StopLock;
  std::condition_variable m_StopSignal;
  bool m_bStop = false;
  std::thread m_Thread;
};

// For the mixer's own tests, which have no sound server to lose: while
// `gone` holds, an open device counts as lost and no device opens; the hook,
// when set, runs on the watching thread before every open attempt.  Lost()
// tells whether the last mixer's device is lost right now.
namespace sonomix_device {
void SimulateServerGone(bool gone);
void SetBeforeOpenHook(void (*hook)());
bool Lost();
}  // namespace sonomix_device
