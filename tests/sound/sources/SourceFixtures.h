#pragma once

// Builders of WAVE and ADPCM001 items and small helpers shared by the source
// tests.  Items are written byte by byte here so the tests never depend on the
// code they check.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSource.h"
#include "support/ChildRun.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "support/Wave.h"

namespace fixtures {

using testsupport::Bytes;

using testsupport::FmtPayload;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::PutChunk;
using testsupport::PutTag;
using testsupport::Riff;

// Distinct, recognisable sample bytes: byte i of the data is a function of i.
inline Bytes Pattern(size_t n, unsigned seed = 1) {
  Bytes d(n);
  uint32_t s = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    d[i] = static_cast<unsigned char>(s >> 16);
  }
  return d;
}

using testsupport::Wave;

using testsupport::AdpcmItem;

inline size_t AdpcmCodeBytes(int frames, int channels) {
  return (static_cast<size_t>(channels) * frames + 1) / 2;
}

// A blob owning a private copy of `bytes` (one reference, the caller's).
inline cvRefPtr* Blob(const Bytes& bytes) {
  cvRefPtr* b = new cvRefPtr(nullptr, static_cast<int>(bytes.size()), 1, 0);
  std::copy(bytes.begin(), bytes.end(), b->m_pData);
  return b;
}

// Reads `frames` frames from `src` in requests of `chunk` frames.
inline Bytes ReadFrames(dsSource* src, int frames, int chunk, int loop = 0) {
  Bytes out(static_cast<size_t>(frames) * src->m_nFrameBytes + 64, 0xCD);
  int done = 0;
  while (done < frames) {
    int n = std::min(chunk, frames - done);
    src->WriteSamples(out.data() + static_cast<size_t>(done) * src->m_nFrameBytes, n, loop);
    done += n;
  }
  // The guard bytes past the request must be untouched.
  for (size_t i = static_cast<size_t>(frames) * src->m_nFrameBytes; i < out.size(); ++i)
    if (out[i] != 0xCD) return Bytes();
  out.resize(static_cast<size_t>(frames) * src->m_nFrameBytes);
  return out;
}

class TempDir : public testsupport::ScratchFolder {
 public:
  TempDir() : ScratchFolder("srctest") {}
};

using testsupport::ReadFileBytes;
using testsupport::WriteFile;

// Runs `command` with the shell, its output kept out of the test's; its exit
// status, or -1 when it did not exit.
inline int Shell(const std::string& command) {
  testsupport::ChildOptions options;
  options.program = "/bin/sh";
  options.argv = {"sh", "-c", command};
  options.timeoutMs = 300000;
  return testsupport::RunChild(options).exitStatus;
}

inline bool HaveTool(const char* name) {
  return Shell("command -v " + std::string(name) + " >/dev/null 2>&1") == 0;
}

inline std::vector<short> AsSamples(const Bytes& b) {
  std::vector<short> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<short>(b[2 * i] | b[2 * i + 1] << 8);
  return s;
}

inline Bytes AsBytes(const std::vector<short>& s) {
  Bytes b;
  for (short v : s) Put16(b, static_cast<uint16_t>(v));
  return b;
}

}  // namespace fixtures
