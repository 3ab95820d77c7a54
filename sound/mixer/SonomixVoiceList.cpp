// The voice list and the handle operations on it.  The list is changed and
// walked only under the device lock; the per-voice operations run after the
// lock is released and touch single atomic words the audio thread reads.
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

int Sonomix::GetStatus(unsigned int handle) {
  dsBuffer* voice = FindBuffer(handle);
  return voice != nullptr ? voice->GetStatus() : -2;
}

void Sonomix::Play(unsigned int handle, int loop) {
  if (dsBuffer* voice = FindBuffer(handle)) voice->Play(loop);
}

void Sonomix::Stop(unsigned int handle) {
  if (dsBuffer* voice = FindBuffer(handle)) voice->Stop();
}

float Sonomix::GetVolume(unsigned int handle) {
  dsBuffer* voice = FindBuffer(handle);
  return voice != nullptr ? voice->GetVolume() : 0.0f;
}

void Sonomix::SetVolume(unsigned int handle, float volume) {
  if (dsBuffer* voice = FindBuffer(handle)) voice->SetVolume(volume);
}

float Sonomix::GetRate(unsigned int handle) {
  dsBuffer* voice = FindBuffer(handle);
  return voice != nullptr ? voice->GetRate() : 1.0f;
}

void Sonomix::SetRate(unsigned int handle, float rate) {
  if (dsBuffer* voice = FindBuffer(handle)) voice->SetRate(rate);
}

float Sonomix::GetPan(unsigned int handle) {
  dsBuffer* voice = FindBuffer(handle);
  return voice != nullptr ? voice->GetPan() : 0.0f;
}

void Sonomix::SetPan(unsigned int handle, float pan) {
  if (dsBuffer* voice = FindBuffer(handle)) voice->SetPan(pan);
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
