#include "sonomix/dsSourceRaw.h"

#include "sonomix/cvRefPtr.h"

dsSourceRaw::dsSourceRaw() : m_pMem(nullptr) {}
dsSourceRaw::dsSourceRaw(dsSource*) : m_pMem(nullptr) {}
dsSourceRaw::~dsSourceRaw() {}
int dsSourceRaw::Init(int) {
  return 1;
}
int dsSourceRaw::Load(const char*, int, int) {
  return 0;
}
int dsSourceRaw::LoadMem(cvRefPtr*) {
  return 0;
}
void dsSourceRaw::Unload() {}
void dsSourceRaw::WriteSamples(void* buffer, int frames, int) {
  Zero(buffer, frames);
}
