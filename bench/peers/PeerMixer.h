#pragma once
// One mixing engine under comparison, driven block by block on the calling
// thread: every engine gets the same looping 16-bit stereo 44100 Hz sounds at
// the same per-voice volumes and renders the same 16-bit stereo blocks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PeerWorkload {
  // Interleaved stereo samples, one sound per voice, each at most one second.
  std::vector<std::vector<int16_t>> sounds;
  // Per-voice volume in 128ths (1..128): exact in every engine's own scale.
  std::vector<int> volumes;
};

// `voices` sounds of noise at a level where a few voices rarely clip, with
// lengths that differ so that the loops wrap at different frames.
PeerWorkload MakePeerWorkload(int voices);

// The exact sum the workload describes for output frames [first, first +
// frames): each sample times volume/128, summed, shifted toward minus
// infinity, clipped to 16 bits.
std::vector<int16_t> ReferenceMix(const PeerWorkload& workload, int64_t first, int frames);

class PeerMixer {
 public:
  virtual ~PeerMixer() = default;
  // Starts every voice of `workload` looping from its first frame; empty on
  // success, else why the engine could not.
  virtual std::string Start(const PeerWorkload& workload) = 0;
  // Renders the next `frames` stereo frames into `out`, which the caller has
  // cleared, as an audio device does before it asks for a block.
  virtual void Render(int16_t* out, int frames) = 0;
};

std::unique_ptr<PeerMixer> NewSonomixPeer();
std::unique_ptr<PeerMixer> NewSdlMixerPeer();
std::unique_ptr<PeerMixer> NewOpenAlPeer();
// The floor: the same sample bytes summed into a 32-bit buffer, nothing else.
std::unique_ptr<PeerMixer> NewSumFloorPeer();
