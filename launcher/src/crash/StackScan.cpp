#include "crash/StackScan.h"

namespace {

// Bytes of stack read at most: deep enough for any real call chain a player
// could report, short enough for a recursion that overflowed.
constexpr uintptr_t kScanBytes = 256 * 1024;

// Whether the instruction that ends at `address` is a call.
bool FollowsCall(const ProcessMaps& maps, uintptr_t address) {
#if defined(__x86_64__) || defined(__i386__)
  // Only bytes of the same code mapping: the pages before one may be special
  // (the vDSO's data pages fault when read).
  const Mapping* code = maps.Find(address);
  if (code == nullptr || !code->executable || address - 7 < code->start) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(address);
  if (bytes[-5] == 0xe8) return true;  // call rel32
  // call r/m (FF /2): register, register-indirect, with 8- or 32-bit
  // displacement, with or without a SIB byte or a REX prefix.
  for (int length = 2; length <= 7; ++length) {
    const unsigned char op = bytes[-length];
    const unsigned char modrm = bytes[1 - length];
    if (op == 0xff && ((modrm >> 3) & 7) == 2) {
      const int mod = modrm >> 6;
      const int rm = modrm & 7;
      int expected = 2 + (mod != 3 && rm == 4 ? 1 : 0);
      if (mod == 1) expected += 1;
      if (mod == 2 || (mod == 0 && rm == 5)) expected += 4;
      if (expected == length) return true;
    }
  }
  return false;
#else
  (void)maps;
  (void)address;
  return true;
#endif
}

}  // namespace

size_t ScanStack(const ProcessMaps& maps, uintptr_t pc, uintptr_t sp, uintptr_t* frames, size_t capacity) {
  if (capacity == 0) return 0;
  size_t count = 0;
  frames[count++] = pc;

  // A thread that overflowed its stack has its pointer at the guard page's
  // edge, below the mapping proper.
  const Mapping* stack = maps.Find(sp);
  if (stack == nullptr || !stack->readable) {
    stack = maps.Find(sp + 4096);
    if (stack == nullptr || !stack->readable) return count;
    sp = stack->start;
  }
  sp &= ~static_cast<uintptr_t>(sizeof(uintptr_t) - 1);
  const uintptr_t end = stack->end - sp > kScanBytes ? sp + kScanBytes : stack->end;
  for (uintptr_t at = sp; at + sizeof(uintptr_t) <= end && count < capacity; at += sizeof(uintptr_t)) {
    const uintptr_t word = *reinterpret_cast<const uintptr_t*>(at);
    if (word < 4096 || !maps.Executable(word)) continue;
    if (FollowsCall(maps, word)) frames[count++] = word;
  }
  return count;
}
