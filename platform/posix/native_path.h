// Conversion between the system's inner form of a path (code page 1252, '\' separators) and the
// Linux file system's (UTF-8, '/'). Names that 1252 cannot hold come back as '?'.
#pragma once

#include <stddef.h>
#include <stdint.h>

// 1 with the native path in out; 0 when the path cannot exist here (a drive letter) or is too
// long for out.
int ToNativePath(const char* path, char* out, size_t size);
// The inner form of a native path (cut to size-1 bytes).
void FromNativePath(const char* native, char* out, size_t size);
// UTF-8 text (a password, an answer) in code page 1252, '/' kept as it is.
void Utf8ToCp1252Text(const char* utf8, char* out, size_t size);
// Text in code page 1252 as UTF-8 in a buffer, for the terminal (cut to size-1 bytes, whole
// characters).
void Cp1252ToUtf8Buffer(const char* text, char* out, size_t size);
