#include "support/FileText.h"

#include <fstream>
#include <sstream>

namespace testsupport {

std::string ReadFile(const std::string& path) {
  // Through rdbuf, a read error (a folder where a file was expected) ends the
  // text instead of throwing out of the test.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return std::vector<unsigned char>(text.begin(), text.end());
}

namespace {

bool WriteBytes(const std::string& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

bool WriteFile(const std::string& path, const std::string& bytes) {
  return WriteBytes(path, bytes.data(), bytes.size());
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  return WriteBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace testsupport
