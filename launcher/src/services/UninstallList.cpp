/*
 * Parses uninstall.log one byte at a time as Key:data records and hands each well-formed record to
 * a callback. ReadField collects characters up to a stop character and classifies what it read.
 * ReadUninstallList dispatches on the key. The records it passes point into its own strings, which
 * stay valid only until the next record is read.
 */
#include "services/UninstallList.h"

#include <strings.h>

#include <cctype>
#include <string>

namespace {

// kEnd means the input ended before the stop character; every other value describes a field that
// was read completely.
enum class Field { kOk, kTooLong, kEmpty, kHasNul, kCutByLine, kEnd };

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leaves the stream at the first non-blank character, pushing that character back with ungetc.
void SkipBlanks(FILE* list) {
  int c;
  while ((c = getc(list)) != EOF && IsBlank(c)) {
  }
  if (c != EOF) ungetc(c, list);
}

// Reads up to the stop character, which is consumed.  With lineBound, a line
// break before it ends the field (consumed too) as kCutByLine.
Field ReadField(FILE* list, char stop, bool lineBound, size_t max, std::string* out) {
  out->clear();
  bool nul = false;
  size_t length = 0;
  int c;
  // Characters past max are still consumed but not stored, so an overlong field is skipped whole
  // and reading resumes after its stop character.
  while ((c = getc(list)) != EOF && c != stop) {
    // The newline has already been consumed when the field returns, so the caller resumes on the
    // next line.
    if (lineBound && c == '\n') return Field::kCutByLine;
    if (c == '\0') nul = true;
    if (++length <= max) out->push_back(static_cast<char>(c));
  }
  // With a newline as the stop, end of input is accepted, so a last value with no line break still
  // counts.
  if (c == EOF && stop != '\n') return Field::kEnd;
  // A field that is both too long and holds a NUL is reported as too long.
  if (length > max) return Field::kTooLong;
  if (nul) return Field::kHasNul;
  return length == 0 ? Field::kEmpty : Field::kOk;
}

// A value runs to the end of its line; the white space after it is skipped.
Field ReadLineValue(FILE* list, std::string* out) {
  Field field = ReadField(list, '\n', false, kUninstallValueMax, out);
  // Skipping blanks here also skips any empty lines before the next key.
  SkipBlanks(list);
  return field;
}

}  // namespace

void ReadUninstallList(FILE* list, const std::function<void(const UninstallRecord&)>& onRecord) {
  std::string key, value, folder;
  for (;;) {
    SkipBlanks(list);
    // A key that is empty, too long or holds a NUL is skipped, and reading goes on with the
    // following text read as a new key.
    Field keyField = ReadField(list, ':', false, kUninstallKeyMax, &key);
    if (keyField == Field::kEnd) return;
    if (keyField != Field::kOk) continue;  // read nothing after its colon, like any unknown key

    const char* k = key.c_str();
    if (strcasecmp(k, "File") == 0 || strcasecmp(k, "Folder") == 0) {
      if (ReadLineValue(list, &value) == Field::kOk) {
        UninstallRecord record = {
            strcasecmp(k, "File") == 0 ? UninstallRecord::kFile : UninstallRecord::kFolder, value.c_str(),
            nullptr};
        onRecord(record);
      }
    } else if (strcasecmp(k, "Pattern") == 0) {
      // A Pattern's folder must end with a colon on the same line; "Pattern:docs" with no second
      // colon is cut by its newline and dropped.
      Field folderField = ReadField(list, ':', true, kUninstallValueMax, &folder);
      if (folderField == Field::kEnd) return;
      if (folderField == Field::kCutByLine) {
        SkipBlanks(list);
        continue;
      }
      Field patternField = ReadLineValue(list, &value);
      // An empty folder stands for the current one, so "Pattern::*.tmp" gives folder "" and
      // pattern "*.tmp".
      if ((folderField == Field::kOk || folderField == Field::kEmpty) && patternField == Field::kOk) {
        UninstallRecord record = {UninstallRecord::kPattern, folder.c_str(), value.c_str()};
        onRecord(record);
      }
    } else if (strcasecmp(k, "Self") == 0) {
      // A Self record reads nothing after its colon.
      UninstallRecord record = {UninstallRecord::kSelf, nullptr, nullptr};
      onRecord(record);
    }
  }
}
