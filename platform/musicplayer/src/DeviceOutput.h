#pragma once

// The synthesizer's sound on a device (in practice a sound server), kept
// across the device's loss.  FluidSynth's drivers give up for good when their
// device goes: the PulseAudio driver ends its thread on the first failed
// write.  A thread of our own notices that the thread which pulled the sound
// has ended, renders into nothing at the real-time rate meanwhile (music time
// follows the rendered samples, so tunes go on and end on time), and makes a
// new driver with the same settings every 250 ms until one opens and the
// server plays what it is given.  The
// engine's calls never wait for any of it.
#include <fluidsynth.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class DeviceOutput {
 public:
  // Told on the output's own thread: false when the sound is lost, true
  // when it is back.
  using Notify = void (*)(bool heard);

  // `periodsAhead`: how many periods of the settings' size the driver hands
  // its device ahead.
  DeviceOutput(fluid_settings_t* settings, fluid_synth_t* synth, unsigned periodsAhead, Notify notify);
  ~DeviceOutput();
  DeviceOutput(const DeviceOutput&) = delete;
  DeviceOutput& operator=(const DeviceOutput&) = delete;

  // Opens the driver the settings name; once one is open the output is kept.
  // Quiet: FluidSynth does not report why a driver could not open.  (It
  // never reports the failed attempts to reopen.)
  bool Open(bool quiet);
  // Ends the keeping and deletes the driver.
  void Close();

 private:
  static int Render(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
  enum class Quietness { kFirst, kFirstQuiet, kReopen };
  fluid_audio_driver_t* NewDriver(Quietness quiet);
  bool DriverEnded() const;
  void Keep();
  // The keeper's timed wait; false once Close has been called.
  bool Nap(std::chrono::milliseconds length);

  fluid_settings_t* m_pSettings;
  fluid_synth_t* m_pSynth;
  unsigned m_nPeriodsAhead;
  Notify m_pNotify;
  fluid_audio_driver_t* m_pDriver = nullptr;  // the keeper's once it runs

  // The driver's thread renders only while this holds: a driver just made
  // pulls silence until the keeper has stopped rendering into nothing.
  std::atomic<bool> m_bDriverRenders{false};
  std::atomic<pid_t> m_nDriverThread{0};  // the thread that last pulled sound
  std::atomic<unsigned> m_nAsks{0};       // how often the driver pulled since it was made
  std::atomic<int64_t> m_nLastPullNs{0};  // steady clock, when it did

  std::thread m_Keeper;
  std::mutex m_WakeLock;
  std::condition_variable m_Wake;
  bool m_bClosing = false;  // under m_WakeLock
};
