// One voice's frames, scaled by its gain, added into the accumulator.  The
// loops themselves are the kernels (SonomixKernels.h), in the set chosen for
// this processor.
#include <algorithm>
#include <cstdint>

#include "Sonomix.h"
#include "SonomixKernels.h"
#include "sonomix/cvLog.h"

int Sonomix::Mix(const unsigned char* samples, int firstFrame, int frames, int frequency, int channels,
                 int bits, float volume) {
  if (bits != 16) {
    cvLogf("Can't mix %i bits!\n", bits);
    return 0;
  }
  int gain = Gain(volume);
  if (gain == 0) return 0;
  if (frames <= 0 || channels <= 0) return 0;
  if (frequency != 44100 && frequency != 22050) {
    cvLogf("Can't mix %ihz!\n", frequency);
    return 0;
  }
  AddFrames(samples, firstFrame, frames, frequency, channels, gain);
  return 1;
}

// Single precision in this order, truncated: 1.0 x 1.0 gives 256 and so
// leaves a sample unchanged after the final shift.  0 means inaudible.
int Sonomix::Gain(float volume) {
  float scaled = volume * m_fMasterVolume.load() * 256.0f;
  if (!(scaled >= 1.0f)) return 0;  // also NaN
  return static_cast<int>(std::min(scaled, 256.0f));
}

// 16-bit frames at 44100 or 22050 Hz with at least one channel.
void Sonomix::AddFrames(const unsigned char* samples, int firstFrame, int frames, int frequency, int channels,
                        int gain) {
  const sonomix_kernels::Table& k = sonomix_kernels::ActiveKernels();
  const sonomix_kernels::Sample* in = reinterpret_cast<const sonomix_kernels::Sample*>(samples);
  int32_t* acc = m_MixBuffer + 2 * firstFrame;
  int16_t g = static_cast<int16_t>(gain);
  if (frequency == 44100) {
    if (channels == 1)
      k.addMono(acc, in, frames, g);
    else if (channels == 2)
      k.addStereo(acc, in, frames, g);
    else
      k.addWide(acc, in, frames, channels, g);
  } else if (channels == 1) {
    k.addMonoDoubled(acc, in, frames, g);
  } else {
    k.addStereoDoubled(acc, in, frames, channels, g);
  }
}
