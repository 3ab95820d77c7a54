#include "Tunebox.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr size_t Next(size_t offset, size_t size, size_t align) {
  return (offset + size + align - 1) / align * align;
}

}  // namespace

Tunebox::Tunebox() : m_fVolume(1.0f), m_nVersion(0x010001F0), m_pPlayer(nullptr) {
  // The fields' places are fixed; they are private, so the check lives in a
  // member.  offsetof on a class with a virtual table is only conditionally
  // supported: GCC and Clang give the true offset and warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(Tunebox, m_fVolume) == sizeof(void*), "the fields start after the virtual table");
  static_assert(offsetof(Tunebox, m_nVersion) ==
                    Next(offsetof(Tunebox, m_fVolume), sizeof(m_fVolume), alignof(unsigned int)),
                "m_nVersion follows m_fVolume");
  static_assert(offsetof(Tunebox, m_pPlayer) ==
                    Next(offsetof(Tunebox, m_nVersion), sizeof(m_nVersion), alignof(SCoreAudioMidiPlayer*)),
                "m_pPlayer follows m_nVersion");
#pragma GCC diagnostic pop
}

Tunebox::~Tunebox() {
  g_Tunebox = nullptr;
  if (m_pPlayer) {
    delete m_pPlayer;
    m_pPlayer = nullptr;
  }
}

void Tunebox::Release() {
  delete this;
}

unsigned int Tunebox::GetVersion() {
  return m_nVersion;
}

const char* Tunebox::GetVersionString() {
  return cvMakeVersionString(m_nVersion);
}

const char* Tunebox::GetPortList() {
  return "Core Audio MIDI\n";
}

const char* Tunebox::GetPort() {
  return "Core Audio MIDI";
}

void Tunebox::SetPort(const char*) {
  Unload();
}

float Tunebox::GetVolume() {
  return m_fVolume;
}

void Tunebox::SetVolume(float volume) {
  // A NaN would pass both bounds and poison the volume for good; it counts
  // as silence.
  if (std::isnan(volume) || volume < 0.0f) volume = 0.0f;
  if (volume > 1.0f) volume = 1.0f;
  m_fVolume = volume;
  if (m_pPlayer) m_pPlayer->SetMasterVolume(m_fVolume);
}

int Tunebox::Init() {
  Unload();
  m_pPlayer = new SCoreAudioMidiPlayer();
  if (!m_pPlayer->Init()) {
    Unload();
    return 0;
  }
  SetVolume(m_fVolume);
  return 1;
}

int Tunebox::LoadFile(const char* path) {
  if (!Init()) return 0;
  if (m_pPlayer->LoadFile(path)) {
    m_pPlayer->SetMasterVolume(m_fVolume);
    return 1;
  }
  Unload();
  return 0;
}

int Tunebox::LoadMem(void* data, int size) {
  if (!Init()) return 0;
  if (m_pPlayer->LoadMem(data, size)) {
    m_pPlayer->SetMasterVolume(m_fVolume);
    return 1;
  }
  Unload();
  return 0;
}

void Tunebox::Unload() {
  if (m_pPlayer) {
    delete m_pPlayer;
    m_pPlayer = nullptr;
  }
}

bool Tunebox::Play() {
  return m_pPlayer ? m_pPlayer->Play() : false;
}

bool Tunebox::IsPlaying() {
  return m_pPlayer ? m_pPlayer->IsPlaying() : false;
}

bool Tunebox::Stop() {
  return m_pPlayer ? m_pPlayer->Stop() : false;
}
