#pragma once

// Music sequences, their tracks and event iterators, and the music player
// that plays a sequence on the process's shared synthesizer.
//
// Output is chosen once per process (platform/musicplayer/MusicOutput.h).
#include "platform/musicplayer/AUGraph.h"
#include "platform/musicplayer/CFData.h"
#include "platform/musicplayer/MusicEvents.h"
#include "platform/musicplayer/MusicOutput.h"
#include "platform/musicplayer/MusicTypes.h"

typedef struct OpaqueMusicPlayer* MusicPlayer;
typedef struct OpaqueMusicSequence* MusicSequence;
typedef struct OpaqueMusicTrack* MusicTrack;
typedef struct OpaqueMusicEventIterator* MusicEventIterator;

// Player.  Its time is in beats of the attached sequence's tempo map; once
// started it keeps advancing, past the last event too, until stopped.
OSStatus NewMusicPlayer(MusicPlayer* outPlayer);
OSStatus DisposeMusicPlayer(MusicPlayer player);
// Attaches the sequence (null detaches), stopping the player and setting its
// time to 0.  A sequence belongs to at most one player.
OSStatus MusicPlayerSetSequence(MusicPlayer player, MusicSequence sequence);
OSStatus MusicPlayerGetSequence(MusicPlayer player, MusicSequence* outSequence);
OSStatus MusicPlayerPreroll(MusicPlayer player);
OSStatus MusicPlayerStart(MusicPlayer player);
OSStatus MusicPlayerStop(MusicPlayer player);
OSStatus MusicPlayerIsPlaying(MusicPlayer player, Boolean* outIsPlaying);
OSStatus MusicPlayerGetTime(MusicPlayer player, MusicTimeStamp* outTime);

// Sequence: tracks of events in beats, a tempo track, and an audio graph of
// a synthesizer node feeding an output node.
OSStatus NewMusicSequence(MusicSequence* outSequence);
// Also detaches the sequence from its player, which stops.
OSStatus DisposeMusicSequence(MusicSequence sequence);
// Parses a Standard MIDI File (type 0 or 1) from a POSIX path, replacing the
// sequence's contents.  On failure the sequence is left empty.
OSStatus MusicSequenceLoadSMF(MusicSequence sequence, const char* path);
OSStatus MusicSequenceLoadSMFData(MusicSequence sequence, CFDataRef data);
// The count leaves out the tempo track.
OSStatus MusicSequenceGetTrackCount(MusicSequence sequence, UInt32* outCount);
OSStatus MusicSequenceGetIndTrack(MusicSequence sequence, UInt32 index, MusicTrack* outTrack);
OSStatus MusicSequenceGetTempoTrack(MusicSequence sequence, MusicTrack* outTrack);
OSStatus MusicSequenceGetAUGraph(MusicSequence sequence, AUGraph* outGraph);
// Conversions along the sequence's tempo map.
OSStatus MusicSequenceGetSecondsForBeats(MusicSequence sequence, MusicTimeStamp beats, Float64* outSeconds);
OSStatus MusicSequenceGetBeatsForSeconds(MusicSequence sequence, Float64 seconds, MusicTimeStamp* outBeats);

// Event iterator over one track, in time order.
OSStatus NewMusicEventIterator(MusicTrack track, MusicEventIterator* outIterator);
OSStatus DisposeMusicEventIterator(MusicEventIterator iterator);
// Moves to the first event at or after `time`, or past the last event.
OSStatus MusicEventIteratorSeek(MusicEventIterator iterator, MusicTimeStamp time);
OSStatus MusicEventIteratorNextEvent(MusicEventIterator iterator);
OSStatus MusicEventIteratorPreviousEvent(MusicEventIterator iterator);
OSStatus MusicEventIteratorHasCurrentEvent(MusicEventIterator iterator, Boolean* outHasCurrentEvent);
// Any of the out arguments may be null.  The data stays valid as long as the
// track's contents do.
OSStatus MusicEventIteratorGetEventInfo(MusicEventIterator iterator, MusicTimeStamp* outTimeStamp,
                                        MusicEventType* outEventType, const void** outEventData,
                                        UInt32* outEventDataSize);
