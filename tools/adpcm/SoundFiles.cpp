/*
 * Reads and writes whole sound files for the adpcm tool, where the path "-" stands for standard
 * input or standard output, and inspects WAVE headers. ReadAll loads the entire file into memory
 * through ReadToEnd. DescribeWave and TakeStreamedData then look at those bytes, and
 * TakeStreamedData may rewrite a streamed data size in place. MakeWave16 builds a new WAVE image,
 * and WriteAll stores it or any other bytes. WriteAll first uses SameFile to refuse output that
 * would land on the input, then writes through a temporary file renamed over the target.
 */
#include "SoundFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/files/RegularFile.h"

namespace soundfiles {

namespace {

// Reads `fd` to its end; false with errno set on a read error or when the
// bytes could not be an item the library takes (2 GiB and more).
bool ReadToEnd(int fd, Bytes* out) {
  out->clear();
  const size_t limit = static_cast<size_t>(INT_MAX) + 1;
  size_t done = 0;
  for (;;) {
    // The buffer grows by 256 KiB whenever less than 64 KiB is free. The first pass sizes it to
    // 262144; after 200000 bytes only 62144 are free, so it grows to 462144.
    if (out->size() - done < 65536) out->resize(done + 65536 * 4);
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
    // The limit is INT_MAX + 1, that is 2^31 bytes; reaching it fails with EFBIG.
    if (done >= limit) {
      errno = EFBIG;
      return false;
    }
  }
  out->resize(done);
  return true;
}

// The file a path names: for "-" the standard stream it stands for.
bool Identify(const std::string& path, int standardFd, struct stat* st) {
  // Standard streams are checked with fstat on their descriptor, so a redirected stdin or stdout
  // is compared as the file behind it.
  return path == "-" ? fstat(standardFd, st) == 0 : stat(path.c_str(), st) == 0;
}

}  // namespace

bool ReadAll(const std::string& path, Bytes* out, std::string* error) {
  if (path == "-") {
    if (!ReadToEnd(STDIN_FILENO, out)) {
      *error = strerror(errno);
      return false;
    }
    return true;
  }
  const int fd = OpenRegularFileDescriptor(path.c_str());
  if (fd < 0) {
    *error = errno == EINVAL ? "not a regular file" : strerror(errno);
    return false;
  }
  const bool ok = ReadToEnd(fd, out);
  // The descriptor is closed on both paths, and the reason is taken before close so close cannot
  // change errno first.
  if (!ok) *error = strerror(errno);
  close(fd);
  return ok;
}

bool SameFile(const std::string& input, const std::string& output) {
  struct stat si, so;
  // Both names must exist and be regular files on the same device and inode. So hard links,
  // different spellings of one path, or "-" redirected from the output file all match, while pipes
  // and terminals never do.
  return Identify(input, STDIN_FILENO, &si) && Identify(output, STDOUT_FILENO, &so) && S_ISREG(si.st_mode) &&
         S_ISREG(so.st_mode) && si.st_dev == so.st_dev && si.st_ino == so.st_ino;
}

std::string DisplayName(const std::string& path, bool input) {
  return path != "-" ? path : input ? "standard input" : "standard output";
}

namespace {

// Writes every byte to `fd`; false with errno set when it could not.
bool WriteFully(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A zero-byte write would otherwise loop forever; it is turned into EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteAll(const std::string& path, const Bytes& bytes, const std::string& input, std::string* error) {
  if (SameFile(input, path)) {
    *error = "output is the input file; refusing to overwrite it";
    return false;
  }
  if (path == "-") {
    if (!WriteFully(STDOUT_FILENO, bytes)) {
      *error = strerror(errno);
      return false;
    }
    return true;
  }
  struct stat st;
  // A path that does not exist yet passes this check, and the rename below creates it.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  // The temporary file sits beside the target so that rename stays on one filesystem and replaces
  // the target in a single step.
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(&tmp[0]);
  if (fd < 0) {
    *error = strerror(errno);
    return false;
  }
  const bool written = WriteFully(fd, bytes);
  // errno from the write is saved before umask, fchmod and close can overwrite it.
  const int saved = errno;
  // Files made by the tool get the usual permissions, not mkstemp's 0600.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so the old mask is put straight back.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  if (close(fd) != 0 || !written) {
    *error = strerror(!written ? saved : errno);
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    *error = strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

namespace {

unsigned Le32(const Bytes& b, size_t at) {
  // The top byte is made unsigned before the shift so a byte of 0x80 or more cannot overflow a
  // signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned>(b[at + 3]) << 24;
}
unsigned Le16(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8;
}

}  // namespace

WaveHeader DescribeWave(const Bytes& file) {
  WaveHeader h;
  if (file.size() < 12 || memcmp(file.data(), "RIFF", 4) != 0 || memcmp(file.data() + 8, "WAVE", 4) != 0)
    return h;
  h.riff = true;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const unsigned long long size = Le32(file, at + 4);
    const size_t payload = at + 8;
    if (!h.haveFmt && memcmp(&file[at], "fmt ", 4) == 0) {
      // A fmt chunk shorter than 16 bytes, or one cut off by the end of the file, ends the walk
      // with haveFmt still false.
      if (size < 16 || payload + 16 > file.size()) return h;
      h.haveFmt = true;
      h.formatTag = static_cast<int>(Le16(file, payload));
      h.channels = static_cast<int>(Le16(file, payload + 2));
      h.rate = static_cast<int>(Le32(file, payload + 4));
      h.bits = static_cast<int>(Le16(file, payload + 14));
    } else if (h.haveFmt && memcmp(&file[at], "data", 4) == 0) {
      h.haveData = true;
      h.dataAt = at;
      h.dataSize = static_cast<long long>(size);
      h.dataAvail = static_cast<long long>(file.size() - payload);
      // dataAvail is clamped to the declared size: with 100 bytes after the header and a declared
      // size of 0xFFFFFFFF it is 100.
      if (h.dataAvail > h.dataSize) h.dataAvail = h.dataSize;
      return h;
    }
    // Chunks with an odd size are followed by one pad byte, so a 7-byte chunk moves the walk on by
    // 16.
    at = payload + size + (size & 1);
  }
  return h;
}

bool TakeStreamedData(Bytes* file) {
  const WaveHeader h = DescribeWave(*file);
  if (!h.haveData) return false;
  const size_t payload = h.dataAt + 8;
  const unsigned long long rest = file->size() - payload;
  const unsigned long long declared = static_cast<unsigned long long>(h.dataSize);
  // A placeholder promises more than any such file holds; a real size of
  // that value would be there in full.
  const bool cutShort = (declared == 0xFFFFFFFFull || declared == 0x7FFFF000ull) && rest < declared;
  // A zero size is replaced only when some data follows and its length still fits in the 32-bit
  // field.
  const bool unset = declared == 0 && rest > 0 && rest <= 0xFFFFFFFFull;
  if (!cutShort && !unset) return false;
  // The size is written little-endian over the chunk's size field: 1000 bytes after the header
  // become E8 03 00 00.
  for (int i = 0; i < 4; ++i) (*file)[h.dataAt + 4 + i] = static_cast<unsigned char>(rest >> (8 * i));
  return true;
}

void PutLE32(Bytes* b, unsigned v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutLE16(Bytes* b, unsigned v) {
  b->push_back(static_cast<unsigned char>(v));
  b->push_back(static_cast<unsigned char>(v >> 8));
}

Bytes MakeWave16(int channels, int rate, const Bytes& frames) {
  Bytes w;
  const unsigned dataSize = static_cast<unsigned>(frames.size());
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts the 36 header bytes after this field and before the data, plus the data,
  // plus one if the data length is odd.
  PutLE32(&w, 36 + dataSize + (dataSize & 1));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE32(&w, 16);
  PutLE16(&w, 1);
  PutLE16(&w, static_cast<unsigned>(channels));
  PutLE32(&w, static_cast<unsigned>(rate));
  // The byte rate is rate × channels × 2, and the block alignment written next is channels × 2.
  // For stereo at 44100 Hz these are 176400 and 4.
  PutLE32(&w, static_cast<unsigned>(rate) * static_cast<unsigned>(channels) * 2);
  PutLE16(&w, static_cast<unsigned>(channels) * 2);
  PutLE16(&w, 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  PutLE32(&w, dataSize);
  w.insert(w.end(), frames.begin(), frames.end());
  return w;
}

}  // namespace soundfiles
