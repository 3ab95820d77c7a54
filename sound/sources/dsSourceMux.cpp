#include "sonomix/dsSourceMux.h"

#include <climits>
#include <cstdint>
#include <ctime>

#include "MuxSeed.h"

std::atomic<unsigned int> s_nMuxSeed{0};

namespace {

// Selections in one request that may deliver nothing before the request
// gives up; generous enough that a random draw reaches every sub-source that
// still has sound long before it.
constexpr int kMaxFruitlessSelections = 64 * dsSourceMux::kMaxSources;

// True when `mux` holds `target`, directly or through nested muxes.
bool Holds(const dsSource* mux, const dsSource* target) {
  const dsSourceMux* m = dynamic_cast<const dsSourceMux*>(mux);
  if (m == nullptr) return false;
  for (int i = 0; i < m->m_nCount; ++i)
    if (m->m_pSources[i] == target || Holds(m->m_pSources[i], target)) return true;
  return false;
}

}  // namespace

dsSourceMux::dsSourceMux() : m_pSources{}, m_nWeights{}, m_nTotalWeight(0), m_nCount(0), m_nCurrent(-1) {}

dsSourceMux::~dsSourceMux() {
  for (int i = 0; i < m_nCount; ++i) m_pSources[i]->Release();
}

int dsSourceMux::Init(int) {
  return 1;
}
int dsSourceMux::Load(const char*, int, int) {
  return 0;
}
int dsSourceMux::LoadMem(cvRefPtr*) {
  return 0;
}
void dsSourceMux::Unload() {}

int dsSourceMux::AddSource(dsSource* source, int weight) {
  if (source == nullptr || source->m_nRefCount != 1 || m_nCount >= kMaxSources) return 0;
  // A mux inside itself would ask itself for frames for ever.
  if (source == this || Holds(source, this)) return 0;
  if (weight < 1) weight = 1;
  // The total must stay a valid count for the draw.
  if (weight > INT_MAX - m_nTotalWeight) return 0;
  if (m_nCount == 0) {
    SetFormat(source->m_nFrequency, source->m_nBits, source->m_nChannels, 0);
  } else if (source->m_nFrequency != m_nFrequency || source->m_nBits != m_nBits ||
             source->m_nChannels != m_nChannels) {
    return 0;
  }
  source->IncRef();
  m_pSources[m_nCount] = source;
  m_nWeights[m_nCount] = weight;
  m_nTotalWeight += weight;
  ++m_nCount;
  return 1;
}

void dsSourceMux::Reset() {
  dsSource::Reset();
  m_nCurrent = -1;
}

void dsSourceMux::SelectSource() {
  if (m_nCount <= 0) return;
  int choice = 0;
  if (m_nCount == 2) {
    choice = m_nCurrent == 0 ? 1 : 0;
  } else if (m_nCount >= 3) {
    uint32_t seed = s_nMuxSeed.load(std::memory_order_relaxed);
    if (seed == 0) seed = static_cast<uint32_t>(time(nullptr));
    for (int draw = 0; draw < 101; ++draw) {
      seed = seed * 1664525u + 1013904223u;
      // 64-bit, so that every total weight maps the draw onto 0..total.
      int64_t r = static_cast<int64_t>(
          (static_cast<uint64_t>(seed >> 16) * (static_cast<uint64_t>(m_nTotalWeight) + 1)) >> 16);
      choice = m_nCount - 1;
      for (int i = 0; i < m_nCount; ++i) {
        r -= m_nWeights[i];
        if (r <= 0) {
          choice = i;
          break;
        }
      }
      if (choice != m_nCurrent) break;
    }
    s_nMuxSeed.store(seed, std::memory_order_relaxed);
  }
  m_nCurrent = choice;
  m_pSources[choice]->Reset();
}

void dsSourceMux::WriteSamples(void* buffer, int frames, int loop) {
  if (m_nCount == 0) {
    Zero(buffer, frames);
    return;
  }
  if (frames <= 0) return;
  // Only a sub-source rewound within this request can show that it has
  // nothing to give: the one carried over from the previous request may
  // simply have ended exactly where that request ended.
  bool rewound = false;
  if (m_nCurrent < 0) {
    SelectSource();
    rewound = true;
  }
  unsigned char* out = static_cast<unsigned char*>(buffer);
  int left = frames;
  // Sub-sources rewound since the last one that delivered sound, which gave
  // nothing but silence.
  uint32_t emptyMask = 0;
  const uint32_t allMask = (m_nCount >= 32 ? 0u : (1u << m_nCount)) - 1u;
  int fruitless = 0;
  while (left != 0) {
    dsSource* current = m_pSources[m_nCurrent];
    // SetFormat is public: a sub-source whose frames no longer have the
    // mux's size would write outside the block, so it is not asked.
    if (current->m_nFrameBytes != m_nFrameBytes || current->m_nBits != m_nBits) {
      Zero(out + static_cast<size_t>(frames - left) * m_nFrameBytes, left);
      return;
    }
    const int zeroedBefore = current->m_nZeroed;
    current->WriteSamples(out + static_cast<size_t>(frames - left) * m_nFrameBytes, left, 0);
    // The silence at the end of what it wrote is where it ran out.
    int silent = current->m_nZeroed - zeroedBefore;
    silent = silent < 0 ? 0 : (silent > left ? left : silent);
    if (silent == left) {
      if (rewound) {
        ++fruitless;
        emptyMask |= 1u << m_nCurrent;
      }
    } else {
      fruitless = 0;
      emptyMask = 0;
    }
    left = silent;
    if (left == 0) return;
    // Without looping, or when sub-source after sub-source has nothing to
    // give, the silence already in the buffer ends the request.
    if (!loop || emptyMask == allMask || fruitless >= kMaxFruitlessSelections) {
      Zero(nullptr, left);
      return;
    }
    SelectSource();
    rewound = true;
  }
}
