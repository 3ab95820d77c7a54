#pragma once

// Function names and source lines for a report's frames, read with libdw
// (elfutils) from the module files on disk or from their separate debug
// files (found by build-id under /usr/lib/debug).  Used at the next start,
// never in the dying process.
//
// libdw rather than libbacktrace: libbacktrace (GCC's) reads the running
// process's own modules and is not packaged in Debian as a library, while
// libdw reads any ELF file offline, knows separate debug files by build-id
// and is a well-kept Debian library (libdw-dev).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Symbolizer {
 public:
  // `debugRoot` holds ".build-id/xx/rest.debug" files.
  explicit Symbolizer(const std::string& debugRoot = "/usr/lib/debug");
  ~Symbolizer();
  Symbolizer(const Symbolizer&) = delete;
  Symbolizer& operator=(const Symbolizer&) = delete;

  // "in Function at file:line", "in Function", or empty when nothing is
  // known.  A module whose file on disk has another build-id than the one
  // that crashed is looked up by build-id only.  A return address is looked
  // up one byte back, inside the call.
  std::string Describe(const std::string& modulePath, const std::string& buildId, uint64_t offset,
                       bool returnAddress);

 private:
  struct Module;
  Module* Find(const std::string& modulePath, const std::string& buildId);
  std::string debugRoot_;
  std::map<std::string, std::unique_ptr<Module>> modules_;
};
