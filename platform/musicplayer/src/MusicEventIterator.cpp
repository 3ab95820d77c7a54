/*
 * Steps through one track's events by index, where an index equal to the event count means there
 * is no current event. Seek places the index by binary search on time, and Next and Previous move
 * it one event at a time. GetEventInfo reads the event at the index and hands out pointers into
 * the track's own storage.
 */
#include <algorithm>
#include <new>

#include "SequenceModel.h"

struct OpaqueMusicEventIterator {
  MusicTrack track;
  size_t index;  // == events.size() when past the last event
};

OSStatus NewMusicEventIterator(MusicTrack track, MusicEventIterator* outIterator) {
  if (track == nullptr || outIterator == nullptr) return kMusicErr_BadParameter;
  *outIterator = new (std::nothrow) OpaqueMusicEventIterator{track, 0};
  return *outIterator ? noErr : kMusicErr_OutOfMemory;
}

OSStatus DisposeMusicEventIterator(MusicEventIterator iterator) {
  if (iterator == nullptr) return kMusicErr_BadParameter;
  delete iterator;
  return noErr;
}

OSStatus MusicEventIteratorSeek(MusicEventIterator iterator, MusicTimeStamp time) {
  if (iterator == nullptr) return kMusicErr_BadParameter;
  const auto& events = iterator->track->events;
  // The binary search needs the events in time order and lands on the first event at or after
  // `time`: with events at 0, 1, 1, 2, Seek(1) gives index 1, Seek(1.5) gives 3 and Seek(3) gives
  // 4, the end.
  auto it = std::lower_bound(events.begin(), events.end(), time,
                             [](const TrackEvent& e, MusicTimeStamp t) { return e.time < t; });
  iterator->index = size_t(it - events.begin());
  return noErr;
}

OSStatus MusicEventIteratorNextEvent(MusicEventIterator iterator) {
  if (iterator == nullptr) return kMusicErr_BadParameter;
  if (iterator->index >= iterator->track->events.size()) return kMusicErr_EndOfTrack;
  // From the last event this steps onto the end position and still succeeds; only the following
  // call reports the end of the track.
  ++iterator->index;
  return noErr;
}

OSStatus MusicEventIteratorPreviousEvent(MusicEventIterator iterator) {
  if (iterator == nullptr) return kMusicErr_BadParameter;
  if (iterator->index == 0) return kMusicErr_StartOfTrack;
  --iterator->index;
  return noErr;
}

OSStatus MusicEventIteratorHasCurrentEvent(MusicEventIterator iterator, Boolean* outHasCurrentEvent) {
  if (iterator == nullptr || outHasCurrentEvent == nullptr) return kMusicErr_BadParameter;
  *outHasCurrentEvent = iterator->index < iterator->track->events.size();
  return noErr;
}

OSStatus MusicEventIteratorGetEventInfo(MusicEventIterator iterator, MusicTimeStamp* outTimeStamp,
                                        MusicEventType* outEventType, const void** outEventData,
                                        UInt32* outEventDataSize) {
  if (iterator == nullptr) return kMusicErr_BadParameter;
  if (iterator->index >= iterator->track->events.size()) return kMusicErr_EndOfTrack;
  const TrackEvent& e = iterator->track->events[iterator->index];
  if (outTimeStamp) *outTimeStamp = e.time;
  if (outEventType) *outEventType = e.type;
  // Every out pointer is optional; the data pointer refers to the bytes held in the track's event,
  // in the layout the track stored.
  if (outEventData) *outEventData = e.data.data();
  if (outEventDataSize) *outEventDataSize = UInt32(e.data.size());
  return noErr;
}
