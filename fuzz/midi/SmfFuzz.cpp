// Standard MIDI Files from anywhere: the parser, then the sequence built from
// what it accepts, walked the way the player walks it.
#include <cstddef>
#include <cstdint>

#include "SequenceModel.h"
#include "platform/musicplayer/MusicPlayer.h"
#include "platform/musicplayer/SmfParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmfFile file;
  if (!SmfParse(data, size, file)) return 0;

  MusicSequence seq = nullptr;
  if (NewMusicSequence(&seq) != noErr) return 0;
  CFDataRef bytes = CFDataCreate(kCFAllocatorDefault, data, CFIndex(size));
  if (MusicSequenceLoadSMFData(seq, bytes) != noErr) __builtin_trap();  // the parser accepted it
  CFRelease(bytes);

  UInt32 count = 0;
  MusicSequenceGetTrackCount(seq, &count);
  for (UInt32 i = 0; i < count; ++i) {
    MusicTrack track;
    MusicEventIterator it;
    if (MusicSequenceGetIndTrack(seq, i, &track) != noErr || NewMusicEventIterator(track, &it) != noErr)
      continue;
    MusicEventIteratorSeek(it, 1000000000.0);
    MusicTimeStamp time;
    if (MusicEventIteratorPreviousEvent(it) == noErr)
      MusicEventIteratorGetEventInfo(it, &time, nullptr, nullptr, nullptr);
    DisposeMusicEventIterator(it);
  }
  // The performance must be in time order and its system-exclusive messages
  // inside their buffer.
  const auto& perf = seq->performance;
  for (size_t i = 0; i < perf.size(); ++i) {
    if (i > 0 && perf[i].seconds < perf[i - 1].seconds) __builtin_trap();
    if (size_t(perf[i].sysexOffset) + perf[i].sysexLength > seq->sysexBytes.size()) __builtin_trap();
  }
  DisposeMusicSequence(seq);
  return 0;
}
