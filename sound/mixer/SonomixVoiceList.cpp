// The voice list and the handle operations on it.  The list is changed and
// walked only under the device lock, and a handle operation keeps the lock
// until it is done with the voice; the words it touches are atomics that the
// audio thread reads without the lock.
#include <cmath>

#include "Sonomix.h"
#include "sonomix/cvLog.h"

void Sonomix::AddBuffer(dsBuffer* buffer) {
  GetLock();
  buffer->m_pNext = m_pBuffers;
  m_pBuffers = buffer;
  ReleaseLock();
}

void Sonomix::FreeBuffer(unsigned int handle) {
  RemoveBuffer(handle);
}

void Sonomix::RemoveBuffer(unsigned int handle) {
  if (handle == 0) return;
  GetLock();
  for (dsBuffer** link = &m_pBuffers; *link != nullptr; link = &(*link)->m_pNext) {
    dsBuffer* voice = *link;
    if (static_cast<unsigned int>(voice->m_nHandle) == handle) {
      *link = voice->m_pNext;
      delete voice;
      ReleaseLock();
      return;
    }
  }
  cvLogf("RemoveBuffer: Handle %i not found\n", static_cast<int>(handle));
  ReleaseLock();
}

dsBuffer* Sonomix::FindBuffer(unsigned int handle) {
  if (handle == 0) return nullptr;
  GetLock();
  dsBuffer* voice = m_pBuffers;
  while (voice != nullptr && static_cast<unsigned int>(voice->m_nHandle) != handle) voice = voice->m_pNext;
  if (voice == nullptr) cvLogf("FindBuffer: Handle %i not found\n", static_cast<int>(handle));
  ReleaseLock();
  return voice;
}

namespace {

// The lock is held for the whole operation, not only for the look-up: the
// stream callback may free a voice on the audio thread, so a voice found and
// then used after the lock is released could already be gone.  The device
// lock is recursive, and taking it on the audio thread (which already holds
// it around the callback) does nothing.
template <typename Result, typename Op>
Result WithVoice(Sonomix* mixer, unsigned int handle, Result missing, Op op) {
  mixer->GetLock();
  dsBuffer* voice = mixer->FindBuffer(handle);
  Result result = voice != nullptr ? op(voice) : missing;
  mixer->ReleaseLock();
  return result;
}

// The same for an operation with no result.
template <typename Op>
void WithVoice(Sonomix* mixer, unsigned int handle, Op op) {
  WithVoice(mixer, handle, 0, [&op](dsBuffer* v) {
    op(v);
    return 0;
  });
}

}  // namespace

int Sonomix::GetStatus(unsigned int handle) {
  return WithVoice(this, handle, -2, [](dsBuffer* v) { return v->GetStatus(); });
}

void Sonomix::Play(unsigned int handle, int loop) {
  WithVoice(this, handle, [loop](dsBuffer* v) { v->Play(loop); });
}

void Sonomix::Stop(unsigned int handle) {
  WithVoice(this, handle, [](dsBuffer* v) { v->Stop(); });
}

float Sonomix::GetVolume(unsigned int handle) {
  return WithVoice(this, handle, 0.0f, [](dsBuffer* v) { return v->GetVolume(); });
}

void Sonomix::SetVolume(unsigned int handle, float volume) {
  WithVoice(this, handle, [volume](dsBuffer* v) { v->SetVolume(volume); });
}

float Sonomix::GetRate(unsigned int handle) {
  return WithVoice(this, handle, 1.0f, [](dsBuffer* v) { return v->GetRate(); });
}

void Sonomix::SetRate(unsigned int handle, float rate) {
  WithVoice(this, handle, [rate](dsBuffer* v) { v->SetRate(rate); });
}

float Sonomix::GetPan(unsigned int handle) {
  return WithVoice(this, handle, 0.0f, [](dsBuffer* v) { return v->GetPan(); });
}

void Sonomix::SetPan(unsigned int handle, float pan) {
  WithVoice(this, handle, [pan](dsBuffer* v) { v->SetPan(pan); });
}

// Pitch is not supported and does not even look the voice up.
float Sonomix::GetPitch(unsigned int) {
  return 0.0f;
}

void Sonomix::SetPitch(unsigned int, float) {}

float Sonomix::GetMasterVolume() {
  return m_fMasterVolume.load();
}

void Sonomix::SetMasterVolume(float volume) {
  if (std::isnan(volume) || volume < 0.0f) volume = 0.0f;
  if (volume > 1.0f) volume = 1.0f;
  m_fMasterVolume.store(volume);
}
