#include "launcher/StringList.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kEmptyItem[] = "";

bool IsQuote(char c) {
  return c == '\'' || c == '"';
}

bool IsTrimmed(char c, int keepTabs) {
  return c == ' ' || c == '\r' || c == '\n' || (c == '\t' && !keepTabs);
}

}  // namespace

SStringList::SStringList() {
  InitVars();
}

SStringList::SStringList(const char* text, char separator, int trim, int reserved, int keepTabs) {
  InitVars();
  Split(text, separator, trim, reserved, keepTabs);
}

SStringList::~SStringList() {
  free(m_pText);
  free(m_pOffsets);
}

const char* SStringList::operator[](int index) {
  return GetItem(index);
}

void SStringList::InitVars() {
  m_pText = nullptr;
  m_pOffsets = nullptr;
  m_nCount = 0;
}

int SStringList::Split(const char* text, char separator, int trim, int reserved, int keepTabs) {
  free(m_pText);
  free(m_pOffsets);
  InitVars();
  if (text == nullptr) return 0;
  m_pText = strdup(text);
  if (m_pText == nullptr) return 0;
  return IndexList(separator, trim, reserved, keepTabs);
}

int SStringList::IndexList(char separator, int trim, int reserved, int keepTabs) {
  free(m_pOffsets);
  m_pOffsets = nullptr;
  m_nCount = 0;
  if (m_pText == nullptr) return 0;

  // Every separator may end an item; those inside quotes only make the array
  // larger than needed.
  int separators = 0;
  for (const char* p = m_pText; *p != '\0'; ++p) {
    if (*p == separator) ++separators;
  }
  m_pOffsets = static_cast<int*>(malloc(sizeof(int) * (static_cast<size_t>(separators) + 1)));
  if (m_pOffsets == nullptr) return 0;

  char* text = m_pText;
  bool quoting = IsQuote(text[0]);
  int pos = quoting ? 1 : 0;
  m_pOffsets[m_nCount++] = pos;

  while (text[pos] != '\0') {
    if (quoting && IsQuote(text[pos])) {
      // The closing quote becomes a blank, which trimming removes; the
      // character behind it may end the item at once.
      text[pos++] = ' ';
      quoting = false;
      if (text[pos] == '\0') break;
    }
    if (text[pos] == separator && !quoting) {
      text[pos] = '\0';
      if (text[pos + 1] == separator) {
        m_pOffsets[m_nCount++] = -1;
        ++pos;
        continue;
      }
      int start = pos + 1;
      if (IsQuote(text[start])) {
        ++start;
        quoting = true;
      }
      m_pOffsets[m_nCount++] = start;
      if (text[start] == '\0') break;
      // A quoted item is scanned from its first character, so that an empty
      // quoted item ends at its own closing quote.
      pos = quoting ? start : start + 1;
      continue;
    }
    ++pos;
  }

  if (trim) TrimItems(keepTabs);
  return m_nCount;
}

void SStringList::TrimItems(int keepTabs) {
  if (m_pText == nullptr || m_pOffsets == nullptr) return;
  for (int i = 0; i < m_nCount; ++i) {
    int start = m_pOffsets[i];
    if (start < 0) continue;
    while (m_pText[start] != '\0' && IsTrimmed(m_pText[start], keepTabs)) ++start;
    m_pOffsets[i] = start;
    // The character before every item is a NUL or its opening quote, so this
    // never reaches into the previous item.
    for (int end = start + static_cast<int>(strlen(m_pText + start)) - 1;
         end >= 0 && IsTrimmed(m_pText[end], keepTabs); --end) {
      m_pText[end] = '\0';
    }
  }
}

int SStringList::CharCount(char c) {
  if (m_pText == nullptr) return 0;
  int count = 0;
  for (const char* p = m_pText; *p != '\0'; ++p) {
    if (*p == c) ++count;
  }
  return count;
}

const char* SStringList::GetItem(int index) {
  if (index < 0 || index >= m_nCount || m_pOffsets == nullptr || m_pOffsets[index] < 0) return kEmptyItem;
  return m_pText + m_pOffsets[index];
}

int SStringList::GetItemAsInt(int index) {
  return atoi(GetItem(index));
}

float SStringList::GetItemAsFloat(int index) {
  return static_cast<float>(atof(GetItem(index)));
}

int SStringList::FindItem(const char* text) {
  if (text == nullptr) return -1;
  for (int i = 0; i < m_nCount; ++i) {
    if (strcmp(GetItem(i), text) == 0) return i;
  }
  return -1;
}
