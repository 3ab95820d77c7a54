#pragma once

// The one switch between the library's public surface and its internals: the
// library is built with hidden visibility, and only what carries this macro
// is exported.
#define SONOMIX_API __attribute__((visibility("default")))
