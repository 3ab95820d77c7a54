#include "crash/Symbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>

#include <cstdlib>
#include <cstring>

namespace {

std::string HexOf(const unsigned char* bytes, int length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int k = 0; k < length; ++k) {
    out += kDigits[bytes[k] >> 4];
    out += kDigits[bytes[k] & 15];
  }
  return out;
}

std::string Demangled(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && readable != nullptr ? readable : name;
  std::free(readable);
  return out;
}

std::string DebugFileFor(const std::string& root, const std::string& buildId) {
  return root + "/.build-id/" + buildId.substr(0, 2) + "/" + buildId.substr(2) + ".debug";
}

// A module without debug information of its own: its separate debug file by
// build-id under the root its user data names, and nowhere else.
int FindDebugFileByBuildId(Dwfl_Module* module, void** userdata, const char*, Dwarf_Addr, const char*,
                           const char*, GElf_Word, char** debugFileName) {
  const unsigned char* bits = nullptr;
  GElf_Addr where = 0;
  const int length = dwfl_module_build_id(module, &bits, &where);
  if (length < 2 || userdata == nullptr || *userdata == nullptr) return -1;
  const std::string path = DebugFileFor(*static_cast<const std::string*>(*userdata), HexOf(bits, length));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) *debugFileName = strdup(path.c_str());
  return fd;
}

const Dwfl_Callbacks kCallbacks = {
    nullptr,
    FindDebugFileByBuildId,
    dwfl_offline_section_address,
    nullptr,
};

// One line of text whatever the debug information holds.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

}  // namespace

struct Symbolizer::Module {
  Dwfl* dwfl = nullptr;
  Dwfl_Module* module = nullptr;
  ~Module() {
    if (dwfl != nullptr) dwfl_end(dwfl);
  }
  // The ELF file at `path` when its build-id is `buildId` (or either is
  // unknown).
  bool Open(const std::string& path, const std::string& buildId, const std::string* debugRoot) {
    dwfl = dwfl_begin(&kCallbacks);
    if (dwfl == nullptr) return false;
    dwfl_report_begin(dwfl);
    module = dwfl_report_elf(dwfl, path.c_str(), path.c_str(), -1, 0, false);
    dwfl_report_end(dwfl, nullptr, nullptr);
    if (module == nullptr) return false;
    void** userdata = nullptr;
    dwfl_module_info(module, &userdata, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (userdata != nullptr) *userdata = const_cast<std::string*>(debugRoot);
    const unsigned char* bits = nullptr;
    GElf_Addr where = 0;
    const int length = dwfl_module_build_id(module, &bits, &where);
    return buildId.empty() || length <= 0 || HexOf(bits, length) == buildId;
  }
};

Symbolizer::Symbolizer(const std::string& debugRoot) : debugRoot_(debugRoot) {}
Symbolizer::~Symbolizer() = default;

Symbolizer::Module* Symbolizer::Find(const std::string& modulePath, const std::string& buildId) {
  const std::string key = modulePath + '\n' + buildId;
  auto found = modules_.find(key);
  if (found != modules_.end()) return found->second.get();
  std::unique_ptr<Module> module(new Module);
  if (!module->Open(modulePath, buildId, &debugRoot_)) {
    // The file changed since (an update) or is gone: only a debug file of
    // the very build that crashed can say more.
    module.reset(new Module);
    if (buildId.size() < 4 || !module->Open(DebugFileFor(debugRoot_, buildId), buildId, &debugRoot_))
      module.reset();
  }
  Module* result = module.get();
  modules_[key] = std::move(module);
  return result;
}

std::string Symbolizer::Describe(const std::string& modulePath, const std::string& buildId, uint64_t offset,
                                 bool returnAddress) {
  Module* module = Find(modulePath, buildId);
  if (module == nullptr) return std::string();
  const Dwarf_Addr address = offset - (returnAddress && offset > 0 ? 1 : 0);
  const char* name = dwfl_module_addrname(module->module, address);
  if (name == nullptr) return std::string();
  std::string out = "in " + Demangled(name);
  if (Dwfl_Line* line = dwfl_module_getsrc(module->module, address)) {
    int lineNumber = 0;
    const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
    if (file != nullptr && lineNumber > 0) {
      // A build given relative paths (a compiler cache, a reproducible
      // build) names files from its compile folder; a maker reads them whole.
      std::string where = file;
      const char* folder = where[0] != '/' ? dwfl_line_comp_dir(line) : nullptr;
      if (folder != nullptr && folder[0] != '\0') where = std::string(folder) + "/" + where;
      out += " at " + where + ":" + std::to_string(lineNumber);
    }
  }
  return OneLine(out);
}
