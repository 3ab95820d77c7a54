#include <cstdint>

#include "adpcmTables.h"
#include "sonomix/dsSourceADPCM.h"

using namespace adpcm_tables;

namespace {

// Every (step index, code) pair's prediction change, worked out once at
// compile time.  The decoder then needs one load per code instead of the
// reference algorithm's shifts and tests, while the step index still moves
// by plain arithmetic, which keeps the loop-carried chain short.
struct DiffTable {
  int32_t diff[kMaxIndex + 1][16];
};

constexpr DiffTable MakeDiffTable() {
  DiffTable t{};
  for (int i = 0; i <= kMaxIndex; ++i)
    for (int n = 0; n < 16; ++n) t.diff[i][n] = Difference(kStepTable[i], n);
  return t;
}

constexpr DiffTable kDiff = MakeDiffTable();

inline int32_t ClampSample(int32_t v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}
inline int32_t ClampIndex(int32_t i) {
  return i < 0 ? 0 : (i > kMaxIndex ? kMaxIndex : i);
}

inline int32_t ValidIndex(const AdpcmState* state) {
  return ClampIndex(state->m_nIndex);
}

}  // namespace

extern "C" void adpcm_decoder(char* in, short* out, int count, AdpcmState* state) {
  if (count <= 0) return;
  const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
  int32_t pred = state->m_nLastSample;
  // A caller-built state could hold any byte; the tables only have 89 rows.
  int32_t index = ValidIndex(state);
  int pairs = count >> 1;
  for (int i = 0; i < pairs; ++i) {
    const unsigned byte = src[i];
    const unsigned hi = byte >> 4, lo = byte & 15u;
    pred = ClampSample(pred + kDiff.diff[index][hi]);
    index = ClampIndex(index + kIndexTable[hi]);
    out[2 * i] = static_cast<short>(pred);
    pred = ClampSample(pred + kDiff.diff[index][lo]);
    index = ClampIndex(index + kIndexTable[lo]);
    out[2 * i + 1] = static_cast<short>(pred);
  }
  if (count & 1) {
    const unsigned hi = src[pairs] >> 4;
    pred = ClampSample(pred + kDiff.diff[index][hi]);
    index = ClampIndex(index + kIndexTable[hi]);
    out[count - 1] = static_cast<short>(pred);
  }
  state->m_nLastSample = static_cast<short>(pred);
  state->m_nIndex = static_cast<signed char>(index);
}

extern "C" void adpcm_coder(short* in, char* out, int count, AdpcmState* state) {
  if (count <= 0) return;
  unsigned char* dst = reinterpret_cast<unsigned char*>(out);
  int32_t pred = state->m_nLastSample;
  int32_t index = ValidIndex(state);
  unsigned pending = 0;
  for (int i = 0; i < count; ++i) {
    int32_t step = kStepTable[index];
    int32_t diff = in[i] - pred;
    unsigned code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    if (diff >= step) {
      code |= 4;
      diff -= step;
    }
    if (diff >= step >> 1) {
      code |= 2;
      diff -= step >> 1;
    }
    if (diff >= step >> 2) code |= 1;
    // Move exactly as the decoder will, so both sides keep the same state.
    pred = ClampSample(pred + kDiff.diff[index][code]);
    index = ClampIndex(index + kIndexTable[code]);
    if ((i & 1) == 0) {
      pending = code << 4;
    } else {
      dst[i >> 1] = static_cast<unsigned char>(pending | code);
    }
  }
  if (count & 1) dst[count >> 1] = static_cast<unsigned char>(pending);
  state->m_nLastSample = static_cast<short>(pred);
  state->m_nIndex = static_cast<signed char>(index);
}
