#pragma once

// The kinds of event a music track holds and the layout of each kind's data,
// as MusicEventIteratorGetEventInfo hands it out.
#include "platform/musicplayer/MusicTypes.h"

typedef UInt32 MusicEventType;
enum : MusicEventType {
  kMusicEventType_NULL = 0,
  kMusicEventType_ExtendedTempo = 3,       // ExtendedTempoEvent (tempo track only)
  kMusicEventType_Meta = 5,                // MIDIMetaEvent
  kMusicEventType_MIDINoteMessage = 6,     // MIDINoteMessage: a note-on paired with its note-off
  kMusicEventType_MIDIChannelMessage = 7,  // MIDIChannelMessage: any other channel voice message
  kMusicEventType_MIDIRawData = 8,         // MIDIRawData: a system-exclusive message, F0 included
};

struct MIDINoteMessage {
  UInt8 channel;
  UInt8 note;
  UInt8 velocity;
  UInt8 releaseVelocity;
  Float32 duration;  // beats
};

struct MIDIChannelMessage {
  UInt8 status;  // with the channel in its low nibble
  UInt8 data1;
  UInt8 data2;
  UInt8 reserved;
};

struct MIDIRawData {
  UInt32 length;
  UInt8 data[1];  // `length` bytes
};

struct MIDIMetaEvent {
  UInt8 metaEventType;
  UInt8 unused1;
  UInt8 unused2;
  UInt8 unused3;
  UInt32 dataLength;
  UInt8 data[1];  // `dataLength` bytes
};

struct ExtendedTempoEvent {
  Float64 bpm;
};
