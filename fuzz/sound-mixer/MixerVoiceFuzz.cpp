// Input: one byte of play flags, two bytes of block length, then a sound
// image (WAVE or ADPCM001, chosen by its first byte as the mixer does).  The
// voice is mixed for four blocks without a device; any format a loader lets
// through must be mixed or refused without touching memory it does not own.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Sonomix.h"
#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceWave.h"

namespace {

// No log: the folder does not exist, so nothing is written per block.
Sonomix* Mixer() {
  static Sonomix* mixer = static_cast<Sonomix*>(dsWrapGetApi("/nonexistent-sonomix-fuzz/"));
  return mixer;
}

void Report(unsigned int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Sonomix* mixer = Mixer();
  int flags = data[0];
  int frames = (data[1] | (data[2] << 8)) % 20000;
  data += 3;
  size -= 3;

  std::vector<uint8_t> bytes(data, data + size);
  cvRefPtr* blob = new cvRefPtr(bytes.data(), static_cast<int>(bytes.size()), 0, 1);
  dsSource* source = bytes[0] == 'A' ? static_cast<dsSource*>(new dsSourceADPCM())
                                     : static_cast<dsSource*>(new dsSourceWave());
  if (source->LoadMem(blob)) {
    dsBuffer* voice = new dsBuffer(source, flags & 1);
    voice->SetVolume(static_cast<float>(flags >> 4) / 15.0f);
    voice->Play(flags & 2);
    unsigned int handle = mixer->AdoptVoice(voice);
    mixer->SetStreamCallback(Report);
    std::vector<int16_t> out(2 * static_cast<size_t>(frames) + 2);
    for (int block = 0; block < 4; ++block) mixer->OnCallback(out.data(), 4 * frames + (flags & 4 ? 2 : 0));
    mixer->RemoveBuffer(handle);
  }
  source->Release();
  blob->Release();
  return 0;
}
