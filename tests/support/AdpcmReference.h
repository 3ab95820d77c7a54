#pragma once

// A plain transcription of the IMA ADPCM decoding rule, one code at a time,
// kept apart from the library's table-driven decoder so the two can be
// compared.

#include <vector>

namespace adpcm_reference {

inline const int kIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
inline const int kStep[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct State {
  int pred = 0;
  int index = 0;
};

inline short DecodeOne(State& s, int code) {
  int step = kStep[s.index];
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  s.pred += (code & 8) ? -diff : diff;
  if (s.pred > 32767) s.pred = 32767;
  if (s.pred < -32768) s.pred = -32768;
  s.index += kIndex[code];
  if (s.index < 0) s.index = 0;
  if (s.index > 88) s.index = 88;
  return static_cast<short>(s.pred);
}

// Decodes `count` codes, high nibble first.
inline std::vector<short> Decode(const unsigned char* codes, int count, State& s) {
  std::vector<short> out;
  for (int i = 0; i < count; ++i)
    out.push_back(DecodeOne(s, (i & 1) ? codes[i / 2] & 15 : codes[i / 2] >> 4));
  return out;
}

}  // namespace adpcm_reference
