#pragma once

#include "launcher/LauncherExport.h"
// The text helpers were declared here first; includers of this header still
// get them.
#include "launcher/TextHelpers.h"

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
