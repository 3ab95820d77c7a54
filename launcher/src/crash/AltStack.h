#pragma once

// The alternate signal stack of one thread, so that a thread that overflowed
// its own stack can still run the crash handler.  Made for the main thread
// when the handlers are installed and for every thread started later (see
// ThreadStart.cpp); removed when the owning object ends.
class AltStack {
 public:
  AltStack();
  ~AltStack();
  AltStack(const AltStack&) = delete;
  AltStack& operator=(const AltStack&) = delete;
  bool Installed() const { return base_ != nullptr; }

 private:
  void* base_ = nullptr;
  unsigned long size_ = 0;
};
