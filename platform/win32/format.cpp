// The system's two text formatters: wvsprintfA (printf-like, %s %c %d %u %x with l, '-', '0'
// and a width; at most 1024 characters) and FormatMessageA on a string with an argument array
// (%1..%99, %n!fmt!, %% and %n).
#include <windows.h>

#include "platform/platform.h"

int FormatText(char* out, int size, const char* format, ...) {
  if (size <= 0) return 0;
  // wvsprintfA knows no buffer size; it writes at most 1024 characters and a terminator.
  char buffer[1025];
  va_list ap;
  va_start(ap, format);
  int n = wvsprintfA(buffer, format, ap);
  va_end(ap);
  if (n < 0) n = 0;
  if (n > size - 1) n = size - 1;
  CopyMemory(out, buffer, (SIZE_T)n);
  out[n] = 0;
  return n;
}

int FormatMessageText(char* out, int size, const char* format, const uintptr_t* args) {
  if (size <= 0) return 0;
  // The system fails instead of cutting when the text does not fit the caller's buffer: let it
  // allocate the buffer, then cut the text ourselves.
  char* text = nullptr;
  DWORD flags = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                (args ? FORMAT_MESSAGE_ARGUMENT_ARRAY : FORMAT_MESSAGE_IGNORE_INSERTS);
  DWORD n = FormatMessageA(flags, format, 0, 0, (LPSTR)&text, 0, (va_list*)args);
  if (!text) n = 0;
  if (n > (DWORD)size - 1) n = (DWORD)size - 1;
  if (n) CopyMemory(out, text, n);
  out[n] = 0;
  if (text) LocalFree(text);
  return (int)n;
}
