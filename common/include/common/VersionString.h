#pragma once

// Each shared library carries its own copy of these utilities, built from
// common/ into the library itself, and exports them as part of its surface:
// each copy has its own result buffer.
#define CV_COMMON_API __attribute__((visibility("default")))

// "major.minor.build RELEASE" for a version word; the text lives in a buffer
// that the next call overwrites.
CV_COMMON_API const char* cvMakeVersionString(unsigned int version);
