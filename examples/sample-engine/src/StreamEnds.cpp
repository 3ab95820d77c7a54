/*
 * Hands ended-voice handles across threads through a fixed array of atomic slots, where zero means
 * empty: Post claims a free slot by compare-exchange, and Take empties one by exchange.
 */
#include "StreamEnds.h"

bool StreamEnds::Post(unsigned int handle) {
  if (handle == 0) return true;  // 0 names no voice: nothing to hand on
  for (auto& slot : m_Slots) {
    unsigned int empty = 0;
    if (slot.compare_exchange_strong(empty, handle, std::memory_order_release, std::memory_order_relaxed))
      return true;
  }
  m_nDropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

unsigned int StreamEnds::Take() {
  for (auto& slot : m_Slots) {
    if (slot.load(std::memory_order_relaxed) == 0) continue;
    unsigned int handle = slot.exchange(0, std::memory_order_acquire);
    if (handle != 0) return handle;
  }
  return 0;
}
