/*
 * Plays one Standard MIDI File at a time, loaded from a path or from memory, through the
 * platform's music player. Init starts the shared music output once and creates the player, and
 * until it has run, every other call does nothing or fails. Each load unloads first, builds a
 * fresh sequence, hands it to the player and records where the music ends. IsPlaying compares the
 * player's time with that end. Shutdown, also run by the destructor, unloads and then disposes of
 * the player.
 */
#include "SCoreAudioMidiPlayer.h"

#include <cstddef>
#include <cstdio>

#include "MusicOutputSetup.h"

namespace {

// Seeking here leaves an iterator past the last event of any track.
constexpr MusicTimeStamp kBeyondAnyMusic = 1000000000.0;
// How long after its track's last event the music still counts as playing:
// the notes started last need room to sound.
constexpr MusicTimeStamp kEndAllowance = 4.0;

// Rounds offset + size up to a multiple of align: Next(8, 8, 8) is 16, and Next(4, 4, 8) is 8.
constexpr size_t Next(size_t offset, size_t size, size_t align) {
  return (offset + size + align - 1) / align * align;
}

}  // namespace

SCoreAudioMidiPlayer::SCoreAudioMidiPlayer()
    : m_MusicPlayer(nullptr), m_Sequence(nullptr), m_SequenceEnd(0.0) {
  // The fields' places are fixed; they are private, so the check lives in a
  // member.
  static_assert(offsetof(SCoreAudioMidiPlayer, m_MusicPlayer) == 0, "m_MusicPlayer comes first");
  static_assert(offsetof(SCoreAudioMidiPlayer, m_Sequence) == sizeof(MusicPlayer),
                "m_Sequence follows m_MusicPlayer");
  // m_SequenceEnd must sit at the first offset after m_Sequence that is aligned for
  // MusicTimeStamp.
  static_assert(
      offsetof(SCoreAudioMidiPlayer, m_SequenceEnd) ==
          Next(offsetof(SCoreAudioMidiPlayer, m_Sequence), sizeof(MusicSequence), alignof(MusicTimeStamp)),
      "m_SequenceEnd follows m_Sequence");
}

SCoreAudioMidiPlayer::~SCoreAudioMidiPlayer() {
  Shutdown();
}

int SCoreAudioMidiPlayer::Init() {
  // A second Init keeps the existing player and succeeds.
  if (m_MusicPlayer) return 1;
  StartMusicOutput();
  return NewMusicPlayer(&m_MusicPlayer) == noErr ? 1 : 0;
}

int SCoreAudioMidiPlayer::LoadFile(const char* path) {
  if (!m_MusicPlayer) return 0;
  // Unloading first stops the player and disposes of the previous sequence.
  Unload();
  if (NewMusicSequence(&m_Sequence) != noErr) {
    // Clearing the handle leaves the player with nothing loaded, so Play and Stop fail.
    m_Sequence = nullptr;
    return 0;
  }
  // The loader takes the POSIX path itself; a missing or unreadable file
  // fails here.
  if (MusicSequenceLoadSMF(m_Sequence, path) != noErr ||
      MusicPlayerSetSequence(m_MusicPlayer, m_Sequence) != noErr) {
    // Unload stops the player and disposes of the half-loaded sequence.
    Unload();
    return 0;
  }
  FindSequenceEnd();
  return 1;
}

int SCoreAudioMidiPlayer::LoadMem(void* data, int size) {
  if (!m_MusicPlayer) return 0;
  Unload();
  if (NewMusicSequence(&m_Sequence) != noErr) {
    m_Sequence = nullptr;
    return 0;
  }
  CFDataRef cfData = CFDataCreate(kCFAllocatorDefault, static_cast<const UInt8*>(data), size);
  if (!cfData) {
    Unload();
    return 0;
  }
  OSStatus status = MusicSequenceLoadSMFData(m_Sequence, cfData);
  // The CFData is released as soon as loading has returned, whether or not loading succeeded.
  CFRelease(cfData);
  if (status != noErr || MusicPlayerSetSequence(m_MusicPlayer, m_Sequence) != noErr) {
    Unload();
    return 0;
  }
  FindSequenceEnd();
  return 1;
}

// Seeks each track's iterator past its events and steps back one to read the last event's time.
// The end is the latest such time plus 4, so tracks ending at 10 and 32 give 36.
void SCoreAudioMidiPlayer::FindSequenceEnd() {
  if (!m_MusicPlayer || !m_Sequence) return;
  UInt32 count = 0;
  OSStatus status = MusicSequenceGetTrackCount(m_Sequence, &count);
  if (status != noErr) {
    printf("MusicSequenceGetTrackCount: %i\n", int(status));
    return;
  }
  // On a failure partway through the tracks, the end stays at the latest value found so far.
  m_SequenceEnd = 0.0;
  for (UInt32 i = 0; i < count; ++i) {
    MusicTrack track;
    status = MusicSequenceGetIndTrack(m_Sequence, i, &track);
    if (status != noErr) {
      printf("MusicSequenceGetIndTrack: %i\n", int(status));
      return;
    }
    MusicEventIterator it;
    status = NewMusicEventIterator(track, &it);
    if (status != noErr) {
      printf("NewMusicEventIterator: %i\n", int(status));
      return;
    }
    status = MusicEventIteratorSeek(it, kBeyondAnyMusic);
    if (status != noErr) {
      printf("MusicEventIteratorSeek: %i\n", int(status));
      DisposeMusicEventIterator(it);
      return;
    }
    MusicTimeStamp time;
    MusicEventType type;
    // An empty track has no previous event and adds nothing.
    if (MusicEventIteratorPreviousEvent(it) == noErr &&
        MusicEventIteratorGetEventInfo(it, &time, &type, nullptr, nullptr) == noErr) {
      if (time + kEndAllowance > m_SequenceEnd) m_SequenceEnd = time + kEndAllowance;
    }
    DisposeMusicEventIterator(it);
  }
}

bool SCoreAudioMidiPlayer::Play() {
  if (!m_MusicPlayer || !m_Sequence) return false;
  // The player is prerolled before it is started, and both steps must succeed.
  return MusicPlayerPreroll(m_MusicPlayer) == noErr && MusicPlayerStart(m_MusicPlayer) == noErr;
}

bool SCoreAudioMidiPlayer::IsPlaying() {
  if (!m_MusicPlayer || !m_Sequence) return false;
  Boolean playing = false;
  // A stopped player is never reported as playing, whatever its time.
  if (MusicPlayerIsPlaying(m_MusicPlayer, &playing) != noErr || !playing) return false;
  MusicTimeStamp time = 0.0;
  if (MusicPlayerGetTime(m_MusicPlayer, &time) != noErr) return false;
  // With an end of 36, a time of 36 still counts as playing, but 36.5 does not.
  return !(time > m_SequenceEnd);
}

bool SCoreAudioMidiPlayer::Stop() {
  if (!m_MusicPlayer || !m_Sequence) return false;
  return MusicPlayerStop(m_MusicPlayer) == noErr;
}

// Opens the sequence's audio graph, finds its output unit and sets that unit's volume parameter.
// Each failure is printed and leaves the volume unchanged.
void SCoreAudioMidiPlayer::SetMasterVolume(float volume) {
  if (!m_MusicPlayer || !m_Sequence) return;
  puts("Trying to set volume!");
  AUGraph graph;
  OSStatus status = MusicSequenceGetAUGraph(m_Sequence, &graph);
  if (status != noErr) {
    printf("MusicSequenceGetAUGraph: %i\n", int(status));
    return;
  }
  status = AUGraphOpen(graph);
  if (status != noErr) {
    printf("AUGraphOpen: %i\n", int(status));
    return;
  }
  AudioUnit unit;
  status = GetOutputUnitFromGraph(graph, unit);
  if (status != noErr) {
    printf("GetSynthFromGraph: %i\n", int(status));
    return;
  }
  // The volume is passed unchanged to the global scope, element 0, applied at once.
  status = AudioUnitSetParameter(unit, kOutputUnitParam_Volume, kAudioUnitScope_Global, 0, volume, 0);
  if (status != noErr) printf("AudioUnitSetProperty: %i\n", int(status));
}

void SCoreAudioMidiPlayer::Unload() {
  if (!m_Sequence) return;
  // The player is stopped before its sequence is disposed of.
  if (m_MusicPlayer) MusicPlayerStop(m_MusicPlayer);
  DisposeMusicSequence(m_Sequence);
  m_Sequence = nullptr;
  m_SequenceEnd = 0.0;
}

void SCoreAudioMidiPlayer::Shutdown() {
  // Does nothing after an earlier Shutdown, because the player handle has been cleared.
  if (!m_MusicPlayer) return;
  Unload();
  DisposeMusicPlayer(m_MusicPlayer);
  m_MusicPlayer = nullptr;
}
