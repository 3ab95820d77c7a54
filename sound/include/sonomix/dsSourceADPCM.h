#pragma once

#include "SonomixExport.h"
#include "dsSource.h"

// Running state of the 4-bit IMA ADPCM codec.  A zeroed record is the state
// at the start of every ADPCM001 stream.
struct AdpcmState {
  short m_nLastSample;   // last predicted sample
  signed char m_nIndex;  // step index, 0..88
};

// Plain codec entry points for whoever produces or reads ADPCM001 codes.  The
// first code of each call goes into (comes from) a high nibble; both carry
// the state over from one call to the next.
extern "C" {
SONOMIX_API void adpcm_coder(short* in, char* out, int count, AdpcmState* state);
SONOMIX_API void adpcm_decoder(char* in, short* out, int count, AdpcmState* state);
}

// ADPCM001: "ADPCM001", frames, rate, stereo flag (32-bit little-endian each),
// then (channels * frames + 1) / 2 code bytes forming one interleaved stream.
// The whole item is held in a blob and decoded as frames are asked for.
class SONOMIX_API dsSourceADPCM : public dsSource {
 public:
  dsSourceADPCM();
  ~dsSourceADPCM() override;

  int Init(int frequency) override;
  int Load(const char* path, int offset, int length) override;
  int LoadMem(cvRefPtr* blob) override;
  void Unload() override;
  void Reset() override;
  void WriteSamples(void* buffer, int frames, int loop) override;

  int m_nDecodePos;
  cvRefPtr* m_pMem;
  unsigned char* m_pNibbles;
  AdpcmState* m_pState;
  int m_bCarry;
  short m_Pair[2];
};
