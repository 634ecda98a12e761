// Character services and code-page conversions of the ANSI code page, by the system's own
// functions (which also step correctly over double-byte characters where the code page has
// them).
#include <windows.h>

#include "platform/platform.h"

void CharUpperText(char* text) { CharUpperA(text); }

char CharUpper1252(char c) {
  CharUpperBuffA(&c, 1);
  return c;
}

const char* CharNextPtr(const char* p) { return CharNextA(p); }

const char* CharPrevPtr(const char* start, const char* p) { return CharPrevA(start, p); }

void OemToAnsiInPlace(char* text, int len) {
  if (len < 0) len = lstrlenA(text);
  if (len > 0) OemToCharBuffA(text, text, (DWORD)len);
}

int Utf16ToAnsi(const uint8_t* src, int srcBytes, char* out, int outSize) {
  if (outSize <= 0) return 0;
  int chars = srcBytes / 2;
  int n = 0;
  if (chars > 0) {
    // The conversion refuses a buffer that is too small instead of cutting: shorten the input
    // until the result fits (one step per unit for multi-byte code pages).
    if (chars > outSize - 1) chars = outSize - 1;
    while (chars > 0) {
      n = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)src, chars, out, outSize - 1, nullptr, nullptr);
      if (n > 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      chars--;
    }
  }
  out[n] = 0;
  return n;
}
