#include "sonomix/dsSourceMux.h"

std::atomic<unsigned int> s_nMuxSeed{0};

dsSourceMux::dsSourceMux() : m_pSources{}, m_nWeights{}, m_nTotalWeight(0), m_nCount(0), m_nCurrent(-1) {}
dsSourceMux::~dsSourceMux() {}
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
int dsSourceMux::AddSource(dsSource*, int) {
  return 0;
}
void dsSourceMux::Reset() {
  dsSource::Reset();
}
void dsSourceMux::SelectSource() {}
void dsSourceMux::WriteSamples(void* buffer, int frames, int) {
  Zero(buffer, frames);
}
