#pragma once

#include <cstddef>
#include <cstdint>

// The process's mappings as /proc/self/maps gives them at the moment of the
// crash: current by construction (libraries loaded or unloaded a moment ago
// included), read with open/read into static storage, no allocation, no
// loader lock.  Used by the signal handler only, one thread at a time.
struct Mapping {
  uintptr_t start, end;
  uint64_t offset;
  bool readable, executable;
  const char* path;  // points into the text read; empty for anonymous memory
  size_t pathLength;
};

class ProcessMaps {
 public:
  // False when /proc cannot be read; the table is empty then.
  bool Read();
  size_t Count() const { return count_; }
  const Mapping& At(size_t k) const { return mappings_[k]; }
  // The mapping holding `address`, or null.
  const Mapping* Find(uintptr_t address) const;
  // Whether [address, address + length) lies inside readable mappings.
  bool Readable(uintptr_t address, size_t length) const;
  bool Executable(uintptr_t address) const;

  // An ELF file mapped from its start: load bias (what is subtracted from an
  // address to get the file's own address) and GNU build-id.
  struct Module {
    const Mapping* first;  // the mapping of file offset 0
    uintptr_t bias;
    unsigned char buildId[64];
    size_t buildIdLength;
  };
  // The module whose mappings hold `address`; false when it is in none.
  bool ModuleOf(uintptr_t address, Module* module) const;
  // The module starting at mapping k (offset 0 of an ELF file); false if it
  // is not one.
  bool ModuleAt(size_t k, Module* module) const;

 private:
  static constexpr size_t kMaxMappings = 4096;
  Mapping mappings_[kMaxMappings];
  size_t count_ = 0;
};
