#pragma once

#include <cstddef>
#include <cstdint>

// Text built in a fixed buffer and written to a descriptor when full: the
// only formatting the signal handler uses (no stdio, no allocation).
class SafeText {
 public:
  explicit SafeText(int fd) : fd_(fd) {}
  ~SafeText() { Flush(); }
  SafeText(const SafeText&) = delete;
  SafeText& operator=(const SafeText&) = delete;

  SafeText& Put(const char* text);
  SafeText& Put(const char* text, size_t length);
  SafeText& Char(char c);
  SafeText& Decimal(int64_t value, int minWidth = 0);
  SafeText& Hex(uint64_t value, int minWidth = 1);
  // "0x" and all sixteen digits: a 64-bit address printed whole.
  SafeText& Address(uint64_t value);
  void Flush();

 private:
  int fd_;
  size_t used_ = 0;
  char buffer_[2048];
};

// Into a fixed array instead of a descriptor: the report's file name.
size_t SafeAppend(char* to, size_t size, size_t used, const char* text);
size_t SafeAppendDecimal(char* to, size_t size, size_t used, int64_t value, int minWidth);
