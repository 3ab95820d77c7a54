#pragma once

// Sources whose frames already lie in memory exactly as the mixer consumes
// them hand those frames out in place, so the mixer reads them once instead
// of copying them into its sample buffer first.  Each source's WriteSamples
// is built on the same function, so a request served in place moves the
// source and counts its frames exactly as WriteSamples would.
class dsSourceRaw;
class dsSourceWave;

namespace sonomix_sources {

// The next piece of a request of `frames` frames (> 0): returns how many
// frames of the request it covers.  `*data` points at them, already counted
// by Wrote; or it is null when the rest of the request is silence, which the
// caller counts (and writes, if it needs the bytes) with Zero.
int NextRun(dsSourceRaw& source, int frames, int loop, const unsigned char** data);
// The same for a WAVE source in memory mode (m_pBegin set, m_pFile null).
int NextRun(dsSourceWave& source, int frames, int loop, const unsigned char** data);

}  // namespace sonomix_sources
