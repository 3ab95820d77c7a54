#include "sonomix/dsSourceADPCM.h"

#include "sonomix/cvRefPtr.h"

dsSourceADPCM::dsSourceADPCM()
    : m_nDecodePos(0),
      m_pMem(nullptr),
      m_pNibbles(nullptr),
      m_pState(new AdpcmState()),
      m_bCarry(0),
      m_Pair{0, 0} {}
dsSourceADPCM::~dsSourceADPCM() {
  delete m_pState;
}
int dsSourceADPCM::Init(int) {
  return 1;
}
int dsSourceADPCM::Load(const char*, int, int) {
  return 0;
}
int dsSourceADPCM::LoadMem(cvRefPtr*) {
  return 0;
}
void dsSourceADPCM::Unload() {}
void dsSourceADPCM::Reset() {
  dsSource::Reset();
}
void dsSourceADPCM::WriteSamples(void* buffer, int frames, int) {
  Zero(buffer, frames);
}
extern "C" void adpcm_coder(short*, char*, int, AdpcmState*) {}
extern "C" void adpcm_decoder(char*, short*, int, AdpcmState*) {}
