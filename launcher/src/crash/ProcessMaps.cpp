#include "crash/ProcessMaps.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// /proc/self/maps of a game with its libraries, sound servers' clients and
// fonts is well under this; a longer one is cut, which loses modules listed
// late, never memory.
char s_text[512 * 1024];

bool StartsWith(const Mapping& m, const char* prefix) {
  const size_t n = strlen(prefix);
  return m.pathLength >= n && memcmp(m.path, prefix, n) == 0;
}

// Memory the kernel lists as readable but that may fault when read: the
// vDSO's data pages, devices, and shared memory a sound server may have cut
// short.
bool SafeToRead(const Mapping& m) {
  return m.readable && !StartsWith(m, "[vvar") && !StartsWith(m, "/dev/") && !StartsWith(m, "/memfd:");
}

bool SamePath(const Mapping& a, const Mapping& b) {
  return a.pathLength == b.pathLength && a.pathLength > 0 && memcmp(a.path, b.path, a.pathLength) == 0;
}

uint64_t ParseHex(const char*& p, const char* end) {
  uint64_t value = 0;
  for (; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9')
      value = value * 16 + (c - '0');
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + (c - 'a' + 10);
    else
      break;
  }
  return value;
}

void SkipTo(const char*& p, const char* end, char c) {
  while (p < end && *p != c) ++p;
}

void SkipBlanks(const char*& p, const char* end) {
  while (p < end && *p == ' ') ++p;
}

}  // namespace

bool ProcessMaps::Read() {
  count_ = 0;
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t used = 0;
  while (used < sizeof s_text) {
    const ssize_t n = read(fd, s_text + used, sizeof s_text - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  close(fd);

  // Lines: start-end perms offset dev inode [path]
  const char* p = s_text;
  const char* end = s_text + used;
  while (p < end && count_ < kMaxMappings) {
    const char* lineEnd = p;
    SkipTo(lineEnd, end, '\n');
    if (lineEnd == end) break;  // a cut last line is left out
    Mapping m{};
    m.start = ParseHex(p, lineEnd);
    if (p < lineEnd && *p == '-') ++p;
    m.end = ParseHex(p, lineEnd);
    SkipBlanks(p, lineEnd);
    if (lineEnd - p >= 4) {
      m.readable = p[0] == 'r';
      m.executable = p[2] == 'x';
      p += 4;
    }
    SkipBlanks(p, lineEnd);
    m.offset = ParseHex(p, lineEnd);
    for (int field = 0; field < 2; ++field) {  // device, inode
      SkipBlanks(p, lineEnd);
      SkipTo(p, lineEnd, ' ');
    }
    SkipBlanks(p, lineEnd);
    m.path = p;
    m.pathLength = static_cast<size_t>(lineEnd - p);
    if (m.end > m.start) mappings_[count_++] = m;
    p = lineEnd + 1;
  }
  return count_ > 0;
}

const Mapping* ProcessMaps::Find(uintptr_t address) const {
  for (size_t k = 0; k < count_; ++k) {
    if (address >= mappings_[k].start && address < mappings_[k].end) return &mappings_[k];
  }
  return nullptr;
}

bool ProcessMaps::Readable(uintptr_t address, size_t length) const {
  while (length > 0) {
    const Mapping* m = Find(address);
    if (m == nullptr || !SafeToRead(*m)) return false;
    const size_t here = m->end - address;
    if (here >= length) return true;
    address += here;
    length -= here;
  }
  return true;
}

bool ProcessMaps::Executable(uintptr_t address) const {
  const Mapping* m = Find(address);
  return m != nullptr && m->executable && m->readable;
}

bool ProcessMaps::ModuleAt(size_t k, Module* module) const {
  const Mapping& first = mappings_[k];
  if (first.offset != 0 || first.pathLength == 0 || first.path[0] != '/' || !SafeToRead(first)) return false;
  // Only files with code: a data file mapped from its start (a font, a cut
  // shared-memory file) is no module and may not even be whole.
  bool hasCode = false;
  for (size_t j = k; j < count_ && j < k + 16 && SamePath(mappings_[j], first) && !hasCode; ++j)
    hasCode = mappings_[j].executable;
  if (!hasCode) return false;
  if (!Readable(first.start, sizeof(ElfW(Ehdr)))) return false;
  const ElfW(Ehdr)* header = reinterpret_cast<const ElfW(Ehdr)*>(first.start);
  if (memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32))
    return false;
  const uintptr_t phdrs = first.start + header->e_phoff;
  const size_t phdrsSize = static_cast<size_t>(header->e_phnum) * sizeof(ElfW(Phdr));
  if (header->e_phentsize != sizeof(ElfW(Phdr)) || !Readable(phdrs, phdrsSize)) return false;
  const ElfW(Phdr)* ph = reinterpret_cast<const ElfW(Phdr)*>(phdrs);

  module->first = &first;
  module->bias = first.start;
  module->buildIdLength = 0;
  // The segment mapped from file offset 0 sets the bias: 0 for a library or
  // a position-independent program, the fixed address for any other.
  for (size_t i = 0; i < header->e_phnum; ++i) {
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) {
      module->bias = first.start - (ph[i].p_vaddr & ~static_cast<uintptr_t>(getpagesize() - 1));
      break;
    }
  }
  for (size_t i = 0; i < header->e_phnum && module->buildIdLength == 0; ++i) {
    if (ph[i].p_type != PT_NOTE) continue;
    uintptr_t note = module->bias + ph[i].p_vaddr;
    const uintptr_t notesEnd = note + ph[i].p_memsz;
    if (!Readable(note, ph[i].p_memsz)) continue;
    while (note + sizeof(ElfW(Nhdr)) <= notesEnd) {
      const ElfW(Nhdr)* n = reinterpret_cast<const ElfW(Nhdr)*>(note);
      const uintptr_t name = note + sizeof(ElfW(Nhdr));
      const uintptr_t desc = name + ((n->n_namesz + 3) & ~3u);
      const uintptr_t next = desc + ((n->n_descsz + 3) & ~3u);
      if (next > notesEnd || next <= note) break;
      if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 &&
          memcmp(reinterpret_cast<const void*>(name), "GNU", 4) == 0 &&
          n->n_descsz <= sizeof module->buildId) {
        memcpy(module->buildId, reinterpret_cast<const void*>(desc), n->n_descsz);
        module->buildIdLength = n->n_descsz;
        break;
      }
      note = next;
    }
  }
  return true;
}

bool ProcessMaps::ModuleOf(uintptr_t address, Module* module) const {
  const Mapping* m = Find(address);
  if (m == nullptr || m->pathLength == 0) return false;
  // The file's first mapping comes before its others.
  for (size_t k = static_cast<size_t>(m - mappings_) + 1; k-- > 0;) {
    if (!SamePath(mappings_[k], *m)) continue;
    if (mappings_[k].offset == 0) return ModuleAt(k, module);
  }
  return false;
}
