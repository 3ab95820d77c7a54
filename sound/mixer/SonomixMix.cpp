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
  AddNow(samples, firstFrame, frames, frequency, channels, gain);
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

// Frames that will not wait for the slices (the sample buffer's, or in-place
// runs past the plan's end) go straight into the accumulator of the piece.
void Sonomix::AddNow(const unsigned char* samples, int firstFrame, int frames, int frequency, int channels,
                     int gain) {
  if (!m_bPieceCleared) {
    std::fill(m_MixBuffer, m_MixBuffer + 2 * m_nPieceFrames, 0);
    m_bPieceCleared = 1;
  }
  AddFrames(samples, firstFrame, frames, frequency, channels, gain);
}

// Frames that stay where they lie until the slices add them; false when the
// plan is full.
bool Sonomix::AddLater(const unsigned char* samples, int firstFrame, int frames, int frequency, int channels,
                       int gain) {
  if (m_nPlannedRuns == kPlannedRuns) return false;
  m_PlannedRuns[m_nPlannedRuns++] = {samples, firstFrame, frames, frequency, channels, gain};
  return true;
}

// Each slice gets every planned run's share and is converted at once.  A
// 22050 Hz run starts on an even output frame and the slices are of even
// length, so a slice edge never falls between the two copies of one frame
// (only the piece's end may be odd, and no such run reaches it).  Stereo
// 44100 Hz runs, the common case, go in pairs over the same frames, so the
// slice's sums are read and written once for two voices.
void Sonomix::MixSlices(int16_t* out, int frames) {
  static_assert(kSliceFrames % 2 == 0, "slices of whole 22050 Hz frames");
  const sonomix_kernels::Table& k = sonomix_kernels::ActiveKernels();
  // One pass over the accumulators gains nothing from slices, which only
  // cost calls.
  const int slice = m_nPlannedRuns <= 2 ? frames : static_cast<int>(kSliceFrames);
  for (int first = 0; first < frames; first += slice) {
    const int n = std::min(slice, frames - first);
    const int end = first + n;
    if (!m_bPieceCleared) std::fill(m_MixBuffer + 2 * first, m_MixBuffer + 2 * end, 0);
    bool wide = m_bSpilled != 0;
    int added = m_nAddedSinceSpill;
    // Makes room in the slice's accumulators for `products` more products.
    auto room = [&](int products) {
      if (added > kSafeVoicesPerAccumulator - products) {
        SpillAccumulator(first, n, wide);
        wide = true;
        added = 0;
      }
      added += products;
    };
    const unsigned char* pending = nullptr;
    int pendingFrom = 0, pendingTo = 0, pendingGain = 0;
    for (int i = 0; i < m_nPlannedRuns; ++i) {
      const Run& run = m_PlannedRuns[i];
      const int repeat = run.frequency == 22050 ? 2 : 1;
      const int from = std::max(run.firstFrame, first);
      const int to = std::min(run.firstFrame + repeat * run.frames, end);
      if (from >= to) continue;
      const unsigned char* samples =
          run.samples + static_cast<size_t>((from - run.firstFrame) / repeat) * run.channels * 2;
      if (repeat == 1 && run.channels == 2) {
        if (pending != nullptr && pendingFrom == from && pendingTo == to) {
          room(2);
          k.addStereoPair(m_MixBuffer + 2 * from, reinterpret_cast<const sonomix_kernels::Sample*>(pending),
                          reinterpret_cast<const sonomix_kernels::Sample*>(samples), to - from,
                          static_cast<int16_t>(pendingGain), static_cast<int16_t>(run.gain));
          pending = nullptr;
          continue;
        }
        if (pending != nullptr) {
          room(1);
          AddFrames(pending, pendingFrom, pendingTo - pendingFrom, 44100, 2, pendingGain);
        }
        pending = samples;
        pendingFrom = from;
        pendingTo = to;
        pendingGain = run.gain;
        continue;
      }
      room(1);
      AddFrames(samples, from, (to - from) / repeat, run.frequency, run.channels, run.gain);
    }
    if (pending != nullptr) {
      room(1);
      AddFrames(pending, pendingFrom, pendingTo - pendingFrom, 44100, 2, pendingGain);
    }
    if (wide)
      k.convertWide(out + 2 * first, m_WideMixBuffer + 2 * first, m_MixBuffer + 2 * first, 2 * n);
    else
      k.convert(out + 2 * first, m_MixBuffer + 2 * first, 2 * n);
  }
}
