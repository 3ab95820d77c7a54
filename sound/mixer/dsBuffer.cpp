// One voice: its source, volume and play state, and the per-block request
// the audio thread makes of it.
#include <cinttypes>
#include <cmath>
#include <new>

#include "Sonomix.h"
#include "sonomix/cvLog.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceRaw.h"

std::atomic<int> g_nNextHandle{1};

namespace {

// Sounds up to one second at the output rate are decoded once, at creation,
// so that the audio thread only copies memory for them.
const int kDecodeLimitFrames = 44100;

float ClampUnit(float value) {
  if (std::isnan(value) || value < 0.0f) return 0.0f;
  return value > 1.0f ? 1.0f : value;
}

}  // namespace

dsBuffer::dsBuffer(dsSource* source, int stream)
    : m_nHandle(0),
      m_fVolume(1.0f),
      m_nStatus(0),
      m_bStream(stream),
      m_bRestart(0),
      m_pSource(nullptr),
      m_pNext(nullptr),
      m_bMultiplex(0),
      m_bReportDue(0) {
  // A multiplexing source has no length (it picks among its sub-sources as
  // it plays), so a decoded copy of it would be empty: it is played as is.
  m_bMultiplex = dynamic_cast<dsSourceMux*>(source) != nullptr;
  if (!m_bMultiplex && source->m_nLength <= kDecodeLimitFrames) {
    cvLogf("[dsBuffer] Decompressing source %08" PRIxPTR "\n", reinterpret_cast<uintptr_t>(source));
    m_pSource = new (std::nothrow) dsSourceRaw(source);
  } else {
    m_pSource = source;
    source->IncRef();
  }

  // One atomic step, so two threads creating voices at once never share a
  // handle; atomic addition wraps after 2^32 voices like the plain counter.
  m_nHandle = g_nNextHandle.fetch_add(1);
  cvLogf("dsBuffer Instance %08" PRIxPTR " Created with handle %i\n", reinterpret_cast<uintptr_t>(this),
         m_nHandle);
}

dsBuffer::~dsBuffer() {
  if (m_pSource != nullptr) m_pSource->Release();
  cvLogf("dsBuffer Instance %08" PRIxPTR " deleted\n", reinterpret_cast<uintptr_t>(this));
}

// The rewind is left to the audio thread (the restart flag), so a source is
// only ever read and rewound on that one thread.  The flag goes first: the
// audio thread that sees the new status must also see the restart.
void dsBuffer::Play(int loop) {
  m_bRestart.store(1);
  m_nStatus.store(loop == 0 ? 1 : 2);
}

void dsBuffer::SetVolume(float volume) {
  m_fVolume.store(ClampUnit(volume));
}

int dsBuffer::GetFrequency() {
  return m_pSource->m_nFrequency;
}
int dsBuffer::GetChannels() {
  return m_pSource->m_nChannels;
}
int dsBuffer::GetBits() {
  return m_pSource->m_nBits;
}
int dsBuffer::GetFrameBytes() {
  return m_pSource->m_nFrameBytes;
}

int dsBuffer::EndUnplayable() {
  int status = m_nStatus.load();
  if (m_pSource == nullptr || status <= 0) return 0;
  if (!m_nStatus.compare_exchange_strong(status, 0)) return 0;
  return m_bStream ? -1 : 1;
}

int dsBuffer::WriteSamples(void* buffer, int frames) {
  int status = BeginRequest();
  if (status <= 0) return 0;
  m_pSource->WriteSamples(buffer, frames, status == 2);
  return EndRequest(status);
}

int dsBuffer::BeginRequest() {
  int status = m_nStatus.load();
  if (m_pSource == nullptr || status <= 0) return 0;
  if (m_bRestart.exchange(0) != 0) m_pSource->Reset();
  return status;
}

int dsBuffer::EndRequest(int status) {
  int loop = status == 2;
  // A looping sound that reaches its end exactly at the end of a request
  // has not ended: the source wraps at the next one.  It has ended only when
  // it could not go on, which it shows by delivering silence.  A one-shot
  // sound ends at its length, or as soon as it delivers silence: a file cut
  // short under a streaming voice never reaches its length.  A multiplexing
  // source has no length; it ends when it turns to silence.
  dsSource* source = m_pSource;
  bool ended = m_bMultiplex ? (!loop && source->m_nZeroed > 0)
               : loop       ? source->m_nWritten >= source->m_nLength && source->m_nZeroed > 0
                            : source->m_nWritten >= source->m_nLength || source->m_nZeroed > 0;
  if (!ended) return 1;

  // The engine may have called Play or Stop while this block was being
  // written (it holds no lock for that); its word wins over the end.
  int seen = status;
  if (!m_nStatus.compare_exchange_strong(seen, 0)) return 1;
  if (m_bRestart.load() != 0) {
    // A Play with the same mode came in meanwhile: it starts afresh next block.
    int stopped = 0;
    m_nStatus.compare_exchange_strong(stopped, status);
    return 1;
  }
  return m_bStream ? -1 : 1;
}
