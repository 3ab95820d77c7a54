#pragma once

#include <string>

// The adpcm tool's three commands.  Each returns the process exit status and
// prints one line (the result, or "adpcm: <file>: <reason>" on error).
int EncodeCommand(const std::string& in, const std::string& out);
int DecodeCommand(const std::string& in, const std::string& out);
int InfoCommand(const std::string& path);
