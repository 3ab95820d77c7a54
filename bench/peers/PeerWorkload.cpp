/*
 * Builds the workload every engine mixes and the exact mix their output is compared against;
 * ReferenceMix wraps each voice on its own length from frame zero.
 */
#include <algorithm>

#include "../shared/SonomixBenchSupport.h"
#include "PeerMixer.h"

PeerWorkload MakePeerWorkload(int voices) {
  PeerWorkload workload;
  for (int i = 0; i < voices; ++i) {
    // Lengths step down 61 frames per voice and repeat every 32 voices, from 44100 frames for
    // voice 0 down to 42209 for voice 31, with volumes from 64 to 128.
    int frames = 44100 - 61 * (i % 32);
    workload.sounds.push_back(bench_support::Noise(i, 2 * static_cast<size_t>(frames), 2048));
    workload.volumes.push_back(64 + (i * 37) % 65);
  }
  return workload;
}

std::vector<int16_t> ReferenceMix(const PeerWorkload& workload, int64_t first, int frames) {
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  for (int k = 0; k < frames; ++k) {
    int64_t sum[2] = {0, 0};
    for (size_t v = 0; v < workload.sounds.size(); ++v) {
      const std::vector<int16_t>& sound = workload.sounds[v];
      int64_t length = static_cast<int64_t>(sound.size() / 2);
      int64_t at = (first + k) % length;
      // Doubling, then shifting the whole sum by 8, applies volume/128: sample 100 at volume 64
      // adds 12800, which gives 50.
      for (int c = 0; c < 2; ++c) sum[c] += sound[2 * at + c] * 2 * workload.volumes[v];
    }
    for (int c = 0; c < 2; ++c)
      out[2 * k + c] = static_cast<int16_t>(std::min<int64_t>(32767, std::max<int64_t>(-32768, sum[c] >> 8)));
  }
  return out;
}
