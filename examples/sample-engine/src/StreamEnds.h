#pragma once

#include <atomic>

// Hands the handles of ended stream voices from the mixer's audio thread to
// the game's thread.  The mixer calls the stream callback inside its device
// callback, where nothing may allocate, block or call back into the mixer
// (freeing a voice takes the device lock), so the callback only posts the
// handle here and the game frees the voice on its own thread.
//
// Any number of threads may post and take; a post into a full box is dropped
// and counted.
class StreamEnds {
 public:
  enum { kCapacity = 16 };

  // Audio thread.  Returns false when the box was full.
  bool Post(unsigned int handle);
  // Game thread: the next posted handle, or 0 when none is waiting.
  unsigned int Take();
  unsigned int Dropped() const { return m_nDropped.load(std::memory_order_relaxed); }

 private:
  std::atomic<unsigned int> m_Slots[kCapacity] = {};
  std::atomic<unsigned int> m_nDropped{0};
};
