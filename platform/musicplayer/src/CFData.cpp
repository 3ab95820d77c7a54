/*
 * Gives each data object one reference at creation and its own heap copy of the caller's bytes.
 * Retain and release treat any non-null object as this data type and adjust its atomic count; the
 * release that drops the count to zero frees both the bytes and the object. The allocator argument
 * is ignored, and the default allocator is an empty object whose address is its only use.
 */
#include "platform/musicplayer/CFData.h"

#include <atomic>
#include <cstring>
#include <new>

struct OpaqueCFAllocator {};

struct OpaqueCFData {
  mutable std::atomic<long> refs{1};
  CFIndex length = 0;
  UInt8* bytes = nullptr;
};

namespace {
const OpaqueCFAllocator s_DefaultAllocator{};
}

const CFAllocatorRef kCFAllocatorDefault = &s_DefaultAllocator;

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  // A zero length is valid with any pointer and yields an object with no bytes, whose byte pointer
  // is null.
  if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
  auto* data = new (std::nothrow) OpaqueCFData();
  if (data == nullptr) return nullptr;
  if (length > 0) {
    data->bytes = new (std::nothrow) UInt8[size_t(length)];
    if (data->bytes == nullptr) {
      delete data;
      return nullptr;
    }
    std::memcpy(data->bytes, bytes, size_t(length));
  }
  data->length = length;
  return data;
}

CFIndex CFDataGetLength(CFDataRef data) {
  return data ? data->length : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
  return data ? data->bytes : nullptr;
}

CFTypeRef CFRetain(CFTypeRef object) {
  // A relaxed increment suffices because the caller already holds a reference that keeps the
  // object alive.
  if (object) static_cast<const OpaqueCFData*>(object)->refs.fetch_add(1, std::memory_order_relaxed);
  return object;
}

void CFRelease(CFTypeRef object) {
  if (object == nullptr) return;
  auto* data = const_cast<OpaqueCFData*>(static_cast<const OpaqueCFData*>(object));
  // acq_rel makes the thread that sees the count fall from 1 observe every other holder's earlier
  // writes before it frees.
  if (data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete[] data->bytes;
    delete data;
  }
}
