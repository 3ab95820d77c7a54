/*
 * Formats text for the signal handler without stdio or allocation. SafeText copies into its fixed
 * buffer and writes it to its descriptor when the buffer fills, on Flush and in the destructor.
 * The SafeAppend functions build a bounded, zero-terminated string in the caller's array instead.
 * Both kinds of number formatting go through Digits.
 */
#include "crash/SafeText.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Digits of `value` in `base`, right-aligned in `digits`; returns how many.
int Digits(uint64_t value, unsigned base, int minWidth, char* digits, int capacity) {
  static const char kDigits[] = "0123456789abcdef";
  int n = 0;
  do {
    // Filled from the right end, so the digits end up in reading order, and the do-while gives "0"
    // for zero; 42 in base 10 with minWidth 4 leaves "0042" in the last four slots and returns 4.
    digits[capacity - 1 - n++] = kDigits[value % base];
    value /= base;
  } while (value != 0 && n < capacity);
  while (n < minWidth && n < capacity) digits[capacity - 1 - n++] = '0';
  return n;
}

}  // namespace

SafeText& SafeText::Put(const char* text, size_t length) {
  while (length > 0) {
    if (used_ == sizeof buffer_) Flush();
    size_t room = sizeof buffer_ - used_;
    size_t n = length < room ? length : room;
    memcpy(buffer_ + used_, text, n);
    used_ += n;
    text += n;
    length -= n;
  }
  return *this;
}

SafeText& SafeText::Put(const char* text) {
  return text != nullptr ? Put(text, strlen(text)) : *this;
}

SafeText& SafeText::Char(char c) {
  return Put(&c, 1);
}

SafeText& SafeText::Decimal(int64_t value, int minWidth) {
  char digits[24];
  const bool negative = value < 0;
  // Negated as unsigned, so the lowest int64_t value has a magnitude too.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const int n = Digits(magnitude, 10, minWidth, digits, sizeof digits);
  if (negative) Char('-');
  return Put(digits + sizeof digits - n, n);
}

SafeText& SafeText::Hex(uint64_t value, int minWidth) {
  char digits[20];
  const int n = Digits(value, 16, minWidth, digits, sizeof digits);
  return Put(digits + sizeof digits - n, n);
}

SafeText& SafeText::Address(uint64_t value) {
  return Put("0x").Hex(value, 16);
}

void SafeText::Flush() {
  size_t done = 0;
  // Retries on EINTR; any other failure or a zero-byte write drops what is left. The buffer is
  // emptied either way, and nothing is written while fd_ is negative.
  while (done < used_ && fd_ >= 0) {
    const ssize_t n = write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

size_t SafeAppend(char* to, size_t size, size_t used, const char* text) {
  while (*text != '\0' && used + 1 < size) to[used++] = *text++;
  if (used < size) to[used] = '\0';
  return used;
}

size_t SafeAppendDecimal(char* to, size_t size, size_t used, int64_t value, int minWidth) {
  char digits[24];
  const int n =
      Digits(static_cast<uint64_t>(value < 0 ? -value : value), 10, minWidth, digits, sizeof digits);
  char text[26];
  int k = 0;
  if (value < 0) text[k++] = '-';
  memcpy(text + k, digits + sizeof digits - n, n);
  text[k + n] = '\0';
  return SafeAppend(to, size, used, text);
}
