// The least any software mixer of this workload must do: read every voice's
// sample bytes once and add them into a 32-bit accumulator.  No volume, no
// clipping, no output.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <algorithm>

#include "PeerMixer.h"

namespace {

void Sum(int32_t* __restrict acc, const int16_t* __restrict in, int samples) {
  for (int j = 0; j < samples; ++j) acc[j] += in[j];
}

class SumFloorPeer : public PeerMixer {
 public:
  std::string Start(const PeerWorkload& workload) override {
    sounds_ = &workload.sounds;
    positions_.assign(workload.sounds.size(), 0);
    return "";
  }

  void Render(int16_t*, int frames) override {
    acc_.assign(2 * static_cast<size_t>(frames), 0);
    for (size_t v = 0; v < sounds_->size(); ++v) {
      const std::vector<int16_t>& sound = (*sounds_)[v];
      int length = static_cast<int>(sound.size() / 2);
      for (int done = 0; done < frames;) {
        int n = std::min(frames - done, length - positions_[v]);
        Sum(acc_.data() + 2 * done, sound.data() + 2 * positions_[v], 2 * n);
        done += n;
        positions_[v] = (positions_[v] + n) % length;
      }
    }
    asm volatile("" : : "r"(acc_.data()) : "memory");
  }

 private:
  const std::vector<std::vector<int16_t>>* sounds_ = nullptr;
  std::vector<int> positions_;
  std::vector<int32_t> acc_;
};

}  // namespace

std::unique_ptr<PeerMixer> NewSumFloorPeer() {
  return std::unique_ptr<PeerMixer>(new SumFloorPeer);
}
