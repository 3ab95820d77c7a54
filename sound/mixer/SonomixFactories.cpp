// Creation of sources and voices for the engine: from a source it holds, from
// a file, or from a memory blob.
#include <cstdio>
#include <new>

#include "Sonomix.h"
#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceWave.h"
#include "platform/files/RegularFile.h"

namespace {

// Every source is told the output rate once; a refusal ends it at once.
dsSource* Initialised(dsSource* source) {
  if (source == nullptr) return nullptr;
  if (source->Init(44100) == 0) {
    source->Release();
    return nullptr;
  }
  return source;
}

}  // namespace

dsSource* Sonomix::CreateWaveSource() {
  return Initialised(new (std::nothrow) dsSourceWave());
}

dsSource* Sonomix::CreateADPCMSource() {
  return Initialised(new (std::nothrow) dsSourceADPCM());
}

dsSource* Sonomix::CreateMuxSource() {
  return Initialised(new (std::nothrow) dsSourceMux());
}

unsigned int Sonomix::CreateBuffer(dsSource* source, int stream) {
  if (source == nullptr) return 0;
  if (Init() == 0) return 0;
  dsBuffer* voice = new (std::nothrow) dsBuffer(source, stream);
  if (voice == nullptr) return 0;
  // Handle 0 (the counter wrapped) names no voice; a voice without its
  // decoded copy (out of memory) has nothing to play.
  if (voice->m_nHandle == 0 || voice->m_pSource == nullptr) {
    delete voice;
    return 0;
  }
  return AdoptVoice(voice);
}

// One byte decides the kind ('A' opens the ADPCM magic); the loader then
// checks the full header and refuses what it cannot read.
unsigned int Sonomix::CreateBufferOnNewSource(int firstByte, const char* path, cvRefPtr* blob, int stream) {
  dsSource* source = firstByte == 'A' ? CreateADPCMSource() : CreateWaveSource();
  if (source == nullptr) return 0;
  int loaded = path != nullptr ? source->Load(path, 0, 0) : source->LoadMem(blob);
  if (loaded == 0) {
    source->Release();
    return 0;
  }
  unsigned int handle = CreateBuffer(source, stream);
  source->Release();
  return handle;
}

unsigned int Sonomix::CreateBufferAndSource(const char* path, int stream) {
  if (path == nullptr) return 0;
  FILE* f = OpenRegularFile(path);
  if (f == nullptr) return 0;
  int firstByte = fgetc(f);
  fclose(f);
  return CreateBufferOnNewSource(firstByte, path, nullptr, stream);
}

unsigned int Sonomix::CreateBufferAndSourceMem(cvRefPtr* blob, int stream) {
  if (blob == nullptr || blob->m_pData == nullptr) return 0;
  // An empty blob has no first byte to look at; the WAVE loader refuses it.
  int firstByte = blob->m_nSize > 0 ? blob->m_pData[0] : EOF;
  return CreateBufferOnNewSource(firstByte, nullptr, blob, stream);
}
