#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <string>

// The dictionary a store file's bytes hold (an XML or a binary property list
// whose root is a dictionary), or null when they hold none.  The caller frees
// the result with plist_free.
plist_t StoreDictFromBytes(const char* data, size_t size);

// The UTF-8 text of the string value of `key` in a store's dictionary; false
// when there is none, it is no string, or it holds a zero byte (a C string
// cannot carry it).
bool StoreStringValue(plist_t dict, const char* key, std::string* utf8);
