// Any bytes given to the ADPCM source, in memory and as a file, either load
// with a format and length that match the item's size exactly or are
// refused, the same way in both.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "sonomix/dsSourceADPCM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzsupport;
  cvRefPtr* blob = ExactBlob(data, size);
  dsSourceADPCM* mem = new dsSourceADPCM();
  const int okMem = mem->LoadMem(blob);
  MemFile file(data, size);
  dsSourceADPCM* disk = new dsSourceADPCM();
  const int okFile = disk->Load(file.path(), 0, 0);
  if (okMem != okFile) abort();
  if (okMem) {
    const long long codes = static_cast<long long>(mem->m_nLength) * mem->m_nChannels;
    if (mem->m_nBits != 16 || (mem->m_nChannels != 1 && mem->m_nChannels != 2) || mem->m_nLength < 0 ||
        static_cast<long long>(size) != 20 + (codes + 1) / 2 || blob->m_nRefCount != 2)
      abort();
    if (disk->m_nLength != mem->m_nLength || disk->m_nChannels != mem->m_nChannels) abort();
    const int frames = mem->m_nLength < 50000 ? mem->m_nLength + 5 : 50005;
    std::vector<unsigned char> a, b;
    mem->Reset();
    disk->Reset();
    Request(mem, a, frames, 0);
    Request(disk, b, frames, 0);
    if (a != b) abort();
  } else if (blob->m_nRefCount != 1 || mem->m_pMem != nullptr) {
    abort();
  }
  mem->Release();
  disk->Release();
  blob->Release();
  return 0;
}
