#pragma once

#include <plist/plist.h>

#include <cstddef>

// The dictionary a store file's bytes hold (an XML or a binary property list
// whose root is a dictionary), or null when they hold none.  The caller frees
// the result with plist_free.
plist_t StoreDictFromBytes(const char* data, size_t size);
