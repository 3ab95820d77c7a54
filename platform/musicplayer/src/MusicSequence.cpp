/*
 * Creates and disposes sequence handles, loads them from a file path or from bytes in memory, and
 * hands out their tracks, tempo track, graph and tempo conversions. Both loads run under a
 * PlayerPause, which stops any attached player before the contents change and attaches it again
 * afterwards. The contents are cleared before anything is read, so a failed load leaves the
 * sequence empty instead of holding the previous file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "SequenceModel.h"
#include "SynthEngine.h"
#include "platform/files/RegularFile.h"
#include "platform/musicplayer/SmfParser.h"

namespace {

// Far beyond any music file; refusing larger ones keeps a stray path (a disk
// image, a device) from being read into memory.
constexpr size_t kMaxFileBytes = size_t{64} << 20;

// A sequence whose contents change under its player: the player stops before
// the change and starts over from time 0 afterwards.
class PlayerPause {
 public:
  explicit PlayerPause(MusicSequence sequence) : m_Sequence(sequence) {
    if (m_Sequence->player) MusicPlayerStop(m_Sequence->player);
  }
  ~PlayerPause() {
    // Attaching the same sequence again resets the player's position and cursor to 0, and the
    // player stays stopped until it is started.
    if (m_Sequence->player) MusicPlayerSetSequence(m_Sequence->player, m_Sequence);
  }

 private:
  MusicSequence m_Sequence;
};

OSStatus LoadBytes(MusicSequence sequence, const uint8_t* bytes, size_t size) {
  sequence->Clear();
  SmfFile file;
  if (!SmfParse(bytes, size, file)) return kMusicErr_InvalidFile;
  try {
    sequence->Build(file);
  } catch (const std::bad_alloc&) {
    // Build may have filled part of the sequence before memory ran out; clearing drops that
    // half-built state.
    sequence->Clear();
    return kMusicErr_OutOfMemory;
  }
  return noErr;
}

}  // namespace

OpaqueMusicSequence::OpaqueMusicSequence() = default;

OSStatus NewMusicSequence(MusicSequence* outSequence) {
  if (outSequence == nullptr) return kMusicErr_BadParameter;
  *outSequence = new (std::nothrow) OpaqueMusicSequence();
  return *outSequence ? noErr : kMusicErr_OutOfMemory;
}

OSStatus DisposeMusicSequence(MusicSequence sequence) {
  if (sequence == nullptr) return kMusicErr_BadParameter;
  // The player is detached first so that it is not left pointing at the freed sequence.
  if (sequence->player != nullptr) MusicPlayerSetSequence(sequence->player, nullptr);
  SynthEngine::ForgetGraph(&sequence->graph);
  delete sequence;
  return noErr;
}

OSStatus MusicSequenceLoadSMF(MusicSequence sequence, const char* path) {
  if (sequence == nullptr || path == nullptr) return kMusicErr_BadParameter;
  PlayerPause pause(sequence);
  sequence->Clear();
  std::string bytes;
  switch (ReadRegularFile(path, kMaxFileBytes, &bytes)) {
    case RegularFileRead::kRead: break;
    case RegularFileRead::kCannotOpen:
    case RegularFileRead::kNotRegular: return kMusicErr_FileNotFound;
    // A file over kMaxFileBytes (64 MiB) is reported as an invalid file, not as a read error.
    case RegularFileRead::kTooLarge: return kMusicErr_InvalidFile;
    case RegularFileRead::kReadFailed: return kMusicErr_FileRead;
    case RegularFileRead::kNoMemory: return kMusicErr_OutOfMemory;
  }
  return LoadBytes(sequence, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

OSStatus MusicSequenceLoadSMFData(MusicSequence sequence, CFDataRef data) {
  if (sequence == nullptr || data == nullptr) return kMusicErr_BadParameter;
  PlayerPause pause(sequence);
  return LoadBytes(sequence, CFDataGetBytePtr(data), size_t(CFDataGetLength(data)));
}

OSStatus MusicSequenceGetTrackCount(MusicSequence sequence, UInt32* outCount) {
  if (sequence == nullptr || outCount == nullptr) return kMusicErr_BadParameter;
  *outCount = UInt32(sequence->tracks.size());
  return noErr;
}

OSStatus MusicSequenceGetIndTrack(MusicSequence sequence, UInt32 index, MusicTrack* outTrack) {
  if (sequence == nullptr || outTrack == nullptr) return kMusicErr_BadParameter;
  if (index >= sequence->tracks.size()) return kMusicErr_TrackIndex;
  *outTrack = sequence->tracks[index].get();
  return noErr;
}

OSStatus MusicSequenceGetTempoTrack(MusicSequence sequence, MusicTrack* outTrack) {
  if (sequence == nullptr || outTrack == nullptr) return kMusicErr_BadParameter;
  *outTrack = &sequence->tempoTrack;
  return noErr;
}

OSStatus MusicSequenceGetAUGraph(MusicSequence sequence, AUGraph* outGraph) {
  if (sequence == nullptr || outGraph == nullptr) return kMusicErr_BadParameter;
  *outGraph = &sequence->graph;
  return noErr;
}

OSStatus MusicSequenceGetSecondsForBeats(MusicSequence sequence, MusicTimeStamp beats, Float64* outSeconds) {
  if (sequence == nullptr || outSeconds == nullptr) return kMusicErr_BadParameter;
  *outSeconds = sequence->tempo.SecondsForBeats(beats);
  return noErr;
}

OSStatus MusicSequenceGetBeatsForSeconds(MusicSequence sequence, Float64 seconds, MusicTimeStamp* outBeats) {
  if (sequence == nullptr || outBeats == nullptr) return kMusicErr_BadParameter;
  *outBeats = sequence->tempo.BeatsForSeconds(seconds);
  return noErr;
}
