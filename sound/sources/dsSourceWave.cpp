#include "sonomix/dsSourceWave.h"

#include "sonomix/cvRefPtr.h"

dsSourceWave::dsSourceWave()
    : m_pMem(nullptr),
      m_pBegin(nullptr),
      m_pCur(nullptr),
      m_pFile(nullptr),
      m_nDataOffset(0),
      m_nDataSize(0),
      m_nLimit(0),
      m_Tag{0, 0, 0, 0},
      m_nChunkSize(0),
      m_nChunkPad(0),
      m_nChunkSkip(0) {}

dsSourceWave::~dsSourceWave() {
  Unload();
}
int dsSourceWave::Init(int) {
  return 1;
}
int dsSourceWave::Load(const char*, int, int) {
  return 0;
}
int dsSourceWave::LoadMem(cvRefPtr*) {
  return 0;
}
void dsSourceWave::Unload() {}
void dsSourceWave::Reset() {
  dsSource::Reset();
}
void dsSourceWave::WriteSamples(void* buffer, int frames, int) {
  Zero(buffer, frames);
}
int dsSourceWave::GetCurrentPos() {
  return 0;
}
int dsSourceWave::ReadTag(char*) {
  return 0;
}
int dsSourceWave::ReadSwappedLong(int*) {
  return 0;
}
int dsSourceWave::ReadSwappedWord(short*) {
  return 0;
}
int dsSourceWave::Toss(int) {
  return 0;
}
int dsSourceWave::GetChunkHeader() {
  return 0;
}
int dsSourceWave::TossChunk() {
  return 0;
}
int dsSourceWave::CheckTag(const char*) {
  return 0;
}
int dsSourceWave::LoadWave() {
  return 0;
}
