// Sonomix's mixing engine without a device: OnCallback, as SDL's audio
// thread would call it, on voices over decoded copies.
#include <benchmark/benchmark.h>

#include "../shared/SonomixBenchSupport.h"
#include "PeerMixer.h"
#include "Sonomix.h"
#include "SonomixKernels.h"

namespace {

// The run's record names the kernel set the mixer used, for the table.
const bool kKernelsNoted = [] {
  benchmark::AddCustomContext("sonomix_kernels", sonomix_kernels::ActiveKernels().name);
  return true;
}();

class SonomixPeer : public PeerMixer {
 public:
  ~SonomixPeer() override {
    if (mixer_ == nullptr) return;
    for (unsigned int handle : handles_) mixer_->RemoveBuffer(handle);
    mixer_->Release();
  }

  std::string Start(const PeerWorkload& workload) override {
    mixer_ = bench_support::NewMixer();
    if (mixer_ == nullptr) return "no mixer object";
    for (size_t v = 0; v < workload.sounds.size(); ++v) {
      float volume = static_cast<float>(workload.volumes[v]) / 128.0f;
      handles_.push_back(bench_support::AddLoopingVoice(mixer_, workload.sounds[v], 2, volume));
    }
    return "";
  }

  void Render(int16_t* out, int frames) override { mixer_->OnCallback(out, 4 * frames); }

 private:
  Sonomix* mixer_ = nullptr;
  std::vector<unsigned int> handles_;
};

}  // namespace

std::unique_ptr<PeerMixer> NewSonomixPeer() {
  return std::unique_ptr<PeerMixer>(new SonomixPeer);
}
