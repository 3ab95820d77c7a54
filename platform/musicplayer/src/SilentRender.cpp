#include "SilentRender.h"

namespace {

// Frames rendered at a time: the synthesizer's own block size.
constexpr int kBlock = 64;

}  // namespace

SilentRender::SilentRender(fluid_synth_t* synth, double rate, Clock::time_point from)
    : m_pSynth(synth), m_fRate(rate), m_From(from) {}

void SilentRender::CatchUp() {
  const double elapsed = std::chrono::duration<double>(Clock::now() - m_From).count();
  float block[2 * kBlock];
  while (m_nRendered < uint64_t(elapsed * m_fRate)) {
    fluid_synth_write_float(m_pSynth, kBlock, block, 0, 2, block, 1, 2);
    m_nRendered += kBlock;
  }
}
