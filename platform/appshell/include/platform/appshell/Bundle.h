#pragma once

#include <string>

namespace appshell {

// A bundle's executable sits at Name.app/Contents/MacOS/Name.  The Contents
// folder of the executable at `path`: the text up to and including the "/"
// before the executable's folder; empty when there is no such "/".
std::string BundleContentsPrefix(const std::string& path);

// The running executable's own file, every symbolic link resolved; empty when
// the system does not say.
std::string ExecutablePath();

// The program path the desktop hands a bundle's executable as argv[0]: a full
// path that leads through the bundle's Contents folder.  `argv0` itself when
// it is such a path to this executable (kept as written, so a bundle reached
// through a linked folder keeps its name); otherwise, as after a start from
// the executable's own folder, through a link elsewhere or a PATH lookup, the
// executable's own file; `argv0` (or "") when that is unknown.
std::string BundleProgramPath(const char* argv0);

// The main bundle's Contents/Info.plist is the info dictionary.  Returns the
// string value of key, or an empty string when there is no dictionary, no
// such key, or the value is not a string.
std::string MainBundleInfoString(const char* key);

// The same from a given Info.plist file (XML or binary property list).
std::string InfoStringFromFile(const std::string& plistPath, const char* key);
std::string InfoStringFromBytes(const char* data, size_t size, const char* key);

// The process's own name, as the process table shows it.
std::string ProcessName();

}  // namespace appshell
