// The inner loops of the mixer: one voice's frames scaled into the 32-bit
// accumulator, and the accumulator clipped into 16-bit output.  They are
// written as full rounds of eight plus a short tail, with no aliasing between
// input and accumulator, so that the compiler unrolls and vectorises them.
#include <algorithm>
#include <cstdint>

#include "Sonomix.h"
#include "SonomixKernels.h"
#include "sonomix/cvLog.h"

void Sonomix::Mix(int frames, int frequency, int channels, int bits, float volume) {
  MixAt(0, frames, frequency, channels, bits, volume);
}

int Sonomix::MixAt(int firstFrame, int frames, int frequency, int channels, int bits, float volume) {
  if (bits != 16) {
    cvLogf("Can't mix %i bits!\n", bits);
    return 0;
  }
  // Single precision in this order, truncated: 1.0 x 1.0 gives 256 and so
  // leaves a sample unchanged after the final shift.
  float scaled = volume * m_fMasterVolume.load() * 256.0f;
  if (!(scaled >= 1.0f)) return 0;  // also NaN
  int16_t gain = static_cast<int16_t>(std::min(scaled, 256.0f));
  if (frames <= 0 || channels <= 0) return 0;

  const sonomix_kernels::Sample* in = reinterpret_cast<const sonomix_kernels::Sample*>(m_SampleBuffer);
  int32_t* acc = m_MixBuffer + 2 * firstFrame;
  if (frequency == 44100) {
    if (channels == 1)
      sonomix_kernels::AddMono(acc, in, frames, gain);
    else if (channels == 2)
      sonomix_kernels::AddStereo(acc, in, frames, gain);
    else
      sonomix_kernels::AddWide(acc, in, frames, channels, gain);
  } else if (frequency == 22050) {
    if (channels == 1)
      sonomix_kernels::AddMonoDoubled(acc, in, frames, gain);
    else
      sonomix_kernels::AddStereoDoubled(acc, in, frames, channels, gain);
  } else {
    cvLogf("Can't mix %ihz!\n", frequency);
    return 0;
  }
  return 1;
}
