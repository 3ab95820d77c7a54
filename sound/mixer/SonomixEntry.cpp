// The library's entry point and the mixer object's life: construction,
// reference counting, destruction and the settings that need no device.
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <new>

#include "Sonomix.h"
#include "SonomixDeviceWatch.h"
#include "sonomix/cvLog.h"

Sonomix* g_dsWrap = nullptr;

namespace {

// Where a field follows the one before it with no gap but its alignment.
constexpr size_t Next(size_t offset, size_t size, size_t align) {
  return (offset + size + align - 1) / align * align;
}

}  // namespace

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
      m_WideMixBuffer(),
      m_nDevicePaceNs(0),
      m_nDeviceRate(44100),
      m_nDeviceFrames(0) {
  // The engine knows the record's order; the fields are private, so the
  // check lives in a member.  offsetof on a class with a virtual table is
  // only conditionally supported: GCC and Clang give the true offset and warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SONOMIX_FOLLOWS_ALIGNED(field, prev, align)                                             \
  static_assert(offsetof(Sonomix, field) == Next(offsetof(Sonomix, prev), sizeof(prev), align), \
                #field " follows " #prev)
#define SONOMIX_FOLLOWS(field, prev) SONOMIX_FOLLOWS_ALIGNED(field, prev, alignof(decltype(field)))
  static_assert(offsetof(Sonomix, m_nRefCount) == sizeof(void*), "the record starts after the virtual table");
  SONOMIX_FOLLOWS(m_nVersion, m_nRefCount);
  SONOMIX_FOLLOWS(m_bInitialized, m_nVersion);
  SONOMIX_FOLLOWS(m_nFrequency, m_bInitialized);
  SONOMIX_FOLLOWS(m_nBits, m_nFrequency);
  SONOMIX_FOLLOWS(m_nChannels, m_nBits);
  SONOMIX_FOLLOWS(m_fMasterVolume, m_nChannels);
  SONOMIX_FOLLOWS(m_pStreamCallback, m_fMasterVolume);
  SONOMIX_FOLLOWS(m_pBuffers, m_pStreamCallback);
  SONOMIX_FOLLOWS_ALIGNED(m_SampleBuffer, m_pBuffers, 16);
  SONOMIX_FOLLOWS_ALIGNED(m_MixBuffer, m_SampleBuffer, 16);
#undef SONOMIX_FOLLOWS
#undef SONOMIX_FOLLOWS_ALIGNED
#pragma GCC diagnostic pop
  static_assert(sizeof(m_SampleBuffer) == 32768 && sizeof(m_MixBuffer) == 16384 * sizeof(int32_t),
                "the two mix buffers");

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
