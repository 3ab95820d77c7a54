#pragma once

#include <cstdarg>
#include <cstddef>

// Dialog texts are at most 255 characters, as in a length-prefixed short
// string: formatted into `buffer` (1024 bytes) from its second byte, cut to
// 255 bytes (never inside a UTF-8 sequence), the length stored in the first
// byte and a terminator written after the text.  Returns the text
// (buffer + 1).
enum { kShortTextBufferSize = 1024, kShortTextMax = 255 };
char* FormatShortText(char (&buffer)[kShortTextBufferSize], const char* format, va_list args);

// Cuts `length` back so that text[0..length) does not end inside a UTF-8
// sequence.
size_t Utf8CutLength(const char* text, size_t length);
