#pragma once

// A reference-counted, immutable byte buffer: the data object in which a
// caller's bytes are handed to the sequence loader.
#include <cstddef>

#include "platform/musicplayer/MusicTypes.h"

typedef long CFIndex;
typedef const void* CFTypeRef;
typedef const struct OpaqueCFAllocator* CFAllocatorRef;
typedef const struct OpaqueCFData* CFDataRef;

// The only allocator: plain heap memory.
extern const CFAllocatorRef kCFAllocatorDefault;

// Copies `length` bytes from `bytes`.  Null when the length is negative, when
// `bytes` is null with a non-zero length, or when memory runs out.
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);

CFTypeRef CFRetain(CFTypeRef object);
// Drops one reference; the last one frees the object.  Null is ignored.
void CFRelease(CFTypeRef object);
