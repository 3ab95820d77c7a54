#pragma once

// Basic types shared by the music-player layer: status codes, sized integers
// and the time stamp of the sequence model.
#include <cstdint>

typedef int32_t OSStatus;
typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef float Float32;
typedef double Float64;
typedef uint8_t Boolean;

// Music time in beats (quarter notes).
typedef Float64 MusicTimeStamp;

enum : OSStatus {
  noErr = 0,
  kMusicErr_BadParameter = -50,         // null handle or argument out of range
  kMusicErr_FileNotFound = -43,         // the path names no readable regular file
  kMusicErr_FileRead = -36,             // the file could not be read whole
  kMusicErr_OutOfMemory = -108,         //
  kMusicErr_InvalidFile = -10870,       // not a Standard MIDI File, truncated or malformed
  kMusicErr_NoSequence = -10871,        // the player has no sequence to play
  kMusicErr_TrackIndex = -10872,        // no track at that index
  kMusicErr_StartOfTrack = -10873,      // the iterator cannot step before the first event
  kMusicErr_EndOfTrack = -10874,        // the iterator stands past the last event
  kMusicErr_NodeNotFound = -10875,      // no node at that index or with that id
  kMusicErr_GraphNotOpen = -10876,      // a node's unit was asked for before the graph was opened
  kMusicErr_InvalidParameter = -10877,  // the unit has no such parameter
  kMusicErr_InvalidValue = -10878,      // the value is outside the parameter's range
};

// Four-character codes as big-endian words: FourCC('a','u','n','t').
constexpr UInt32 FourCC(char a, char b, char c, char d) {
  return (UInt32(UInt8(a)) << 24) | (UInt32(UInt8(b)) << 16) | (UInt32(UInt8(c)) << 8) | UInt32(UInt8(d));
}
