#include "SoundFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace soundfiles {

bool ReadAll(const std::string& path, Bytes* out, std::string* error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    fclose(f);
    return false;
  }
  out->resize(static_cast<size_t>(st.st_size));
  const size_t got = out->empty() ? 0 : fread(out->data(), 1, out->size(), f);
  const bool ok = got == out->size() && !ferror(f);
  fclose(f);
  if (!ok) *error = "read error";
  return ok;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool WriteAll(const std::string& path, const Bytes& bytes, const std::string& input, std::string* error) {
  if (SameFile(path, input)) {
    *error = "output is the input file; refusing to overwrite it";
    return false;
  }
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(&tmp[0]);
  if (fd < 0) {
    *error = strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int saved = errno;
  // Files made by the tool get the usual permissions, not mkstemp's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  if (close(fd) != 0 || done != bytes.size()) {
    *error = strerror(done != bytes.size() ? saved : errno);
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
      if (size < 16 || payload + 16 > file.size()) return h;
      h.haveFmt = true;
      h.formatTag = static_cast<int>(Le16(file, payload));
      h.channels = static_cast<int>(Le16(file, payload + 2));
      h.rate = static_cast<int>(Le32(file, payload + 4));
      h.bits = static_cast<int>(Le16(file, payload + 14));
    } else if (h.haveFmt && memcmp(&file[at], "data", 4) == 0) {
      h.haveData = true;
      h.dataSize = static_cast<long long>(size);
      h.dataAvail = static_cast<long long>(file.size() - payload);
      if (h.dataAvail > h.dataSize) h.dataAvail = h.dataSize;
      return h;
    }
    at = payload + size + (size & 1);
  }
  return h;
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
  PutLE32(&w, 36 + dataSize + (dataSize & 1));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE32(&w, 16);
  PutLE16(&w, 1);
  PutLE16(&w, static_cast<unsigned>(channels));
  PutLE32(&w, static_cast<unsigned>(rate));
  PutLE32(&w, static_cast<unsigned>(rate) * static_cast<unsigned>(channels) * 2);
  PutLE16(&w, static_cast<unsigned>(channels) * 2);
  PutLE16(&w, 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  PutLE32(&w, dataSize);
  w.insert(w.end(), frames.begin(), frames.end());
  return w;
}

}  // namespace soundfiles
