#pragma once

// Renders the synthesizer into nothing at the real-time rate, so that music
// time (which follows the rendered samples) goes on where no device takes the
// sound: from the start for a process without a device, and while a sound
// server is away.
#include <fluidsynth.h>

#include <chrono>
#include <cstdint>

class SilentRender {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts real time from `from`: the first CatchUp renders what the device
  // would have taken since then.
  SilentRender(fluid_synth_t* synth, double rate, Clock::time_point from);
  // Renders as many frames as real time has passed since `from`, less those
  // rendered already.
  void CatchUp();

 private:
  fluid_synth_t* m_pSynth;
  double m_fRate;
  Clock::time_point m_From;
  uint64_t m_nRendered = 0;
};
