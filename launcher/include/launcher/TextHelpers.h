#pragma once

// Small text helpers for paths and hex strings, bound by the engine by name.
#include "launcher/LauncherExport.h"

// The part after the last '/', ':' or '\\'; points into path.
LAUNCHER_API const char* GetFileName(const char* path);

// The part after the last '.', unless a '\\' follows it; "" (the end of name)
// when there is none.  Points into name.
LAUNCHER_API const char* GetFileExt(const char* name);

// Two upper-case hex digits per byte and a NUL; 0 when out is too small.
LAUNCHER_API int BytesToHex(const unsigned char* data, int length, char* out, int outSize);

// Hex digits (optionally "0x" before and 'L' after) to a big-endian byte
// string aligned at its right end.  textLength < 0 means strlen(text).
// Returns the number of bytes, 0 for bad digits, no room or empty input.
LAUNCHER_API int HexToBytes(const char* text, unsigned char* out, int outSize, int textLength);
