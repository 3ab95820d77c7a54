// The library's entry point and the mixer object's life: construction,
// reference counting, destruction and the settings that need no device.
#include <cinttypes>
#include <cstdio>
#include <new>

#include "Sonomix.h"
#include "sonomix/cvLog.h"

Sonomix* g_dsWrap = nullptr;

dsWrapApi::~dsWrapApi() {}

extern "C" dsWrapApi* dsWrapGetApi(const char* logFolder) {
  if (g_dsWrap != nullptr) {
    g_dsWrap->IncRef();
    return g_dsWrap;
  }
  // No exception may reach the engine: out of memory is a null result.
  return new (std::nothrow) Sonomix(logFolder);
}

Sonomix::Sonomix(const char* logFolder)
    : m_nRefCount(1),
      m_nVersion(0x01000100),
      m_bInitialized(0),
      m_nFrequency(44100),
      m_nBits(16),
      m_nChannels(2),
      m_fMasterVolume(1.0f),
      m_pStreamCallback(nullptr),
      m_pBuffers(nullptr),
      m_SampleBuffer(),
      m_MixBuffer(),
      m_nAddedSinceSpill(0),
      m_bSpilled(0),
      m_WideMixBuffer() {
  g_dsWrap = this;

  // A folder too long for the path is refused as a whole rather than cut:
  // a truncated prefix would put the log somewhere nobody asked for.
  char path[4096];
  int n = snprintf(path, sizeof path, "%sdsWrapLog.txt", logFolder != nullptr ? logFolder : "");
  if (n > 0 && static_cast<size_t>(n) < sizeof path) cvOpenLog(path);

  cvLogf("Sonomix instance %08" PRIxPTR " created\n", reinterpret_cast<uintptr_t>(this));
  cvLogf("Version: %s  (%08x)\n", cvMakeVersionString(m_nVersion), m_nVersion);
  cvLogf("\n");
}

Sonomix::~Sonomix() {
  Shutdown();
  g_dsWrap = nullptr;
  cvLogf("Reference count: %i\n", m_nRefCount);
  cvLogf("Sonomix instance %08" PRIxPTR " deleted\n", reinterpret_cast<uintptr_t>(this));
  cvCloseLog();
}

void Sonomix::IncRef() {
  ++m_nRefCount;
}

void Sonomix::Release() {
  if (--m_nRefCount <= 0) delete this;
}

unsigned int Sonomix::GetVersion() {
  return m_nVersion;
}

const char* Sonomix::GetVersionString() {
  return cvMakeVersionString(m_nVersion);
}

void Sonomix::SetWindow(void*) {}

// Recorded for the engine's sake only: the device is always opened as 44100 Hz
// signed 16-bit stereo.
void Sonomix::SetFormat(int frequency, int bits, int channels) {
  m_nFrequency = frequency;
  m_nBits = bits;
  m_nChannels = channels;
}

void Sonomix::SetStreamCallback(StreamCallback callback) {
  m_pStreamCallback.store(callback);
}
