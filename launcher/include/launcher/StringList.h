#pragma once

#include "launcher/LauncherExport.h"

// One line of text split into items at a separator character.  Items may be
// quoted with ' or "; the list owns one copy of the text, and the items it
// hands out point into that copy until the next Split or its destruction.
class LAUNCHER_API SStringList {
 public:
  SStringList();
  SStringList(const char* text, char separator, int trim, int reserved, int keepTabs);
  virtual ~SStringList();
  virtual const char* operator[](int index);

  void InitVars();
  int Split(const char* text, char separator, int trim, int reserved, int keepTabs);
  int IndexList(char separator, int trim, int reserved, int keepTabs);
  void TrimItems(int keepTabs);
  int CharCount(char c);

  const char* GetItem(int index);
  int GetItemAsInt(int index);
  float GetItemAsFloat(int index);
  int FindItem(const char* text);

  char* m_pText;    // owned; NULs end the items
  int* m_pOffsets;  // owned; start of each item in m_pText, -1 for an empty one
  int m_nCount;

 private:
  SStringList(const SStringList&) = delete;
  SStringList& operator=(const SStringList&) = delete;
};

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
