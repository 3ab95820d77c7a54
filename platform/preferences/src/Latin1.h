#pragma once

#include <string>

// ISO Latin-1 bytes are the code points U+0000..U+00FF; the property-list
// format keeps text as UTF-8.
std::string Latin1ToUtf8(const char* latin1);

// False for malformed UTF-8 and for characters beyond U+00FF.
bool Utf8ToLatin1(const char* utf8, std::string* latin1);
