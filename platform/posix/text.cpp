// Character services for code page 1252 (a single-byte code page: stepping is one byte) and the
// conversions into it from OEM code page 437 and UTF-16LE.
#include <string.h>

#include "common/byte_order.h"
#include "common/code_pages.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace {

// Code page 437's upper half in code page 1252. Characters that 1252 lacks take the closest
// look-alike (line drawing becomes + - |, Greek letters their Latin neighbours).
const uint8_t kOem437To1252[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 'P',  0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAC, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    '_',  '_',  '_',  '|',  '|',  '|',  '|',  '+',  '+',  '|',  '|',  '+',  '+',  '+',  '+',  '+',
    '+',  '-',  '-',  '+',  '-',  '+',  '|',  '|',  '+',  '+',  '-',  '-',  '|',  '-',  '+',  '-',
    '-',  '-',  '-',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '_',  '_',  '|',  '|',  '_',
    'a',  0xDF, 'G',  'p',  'S',  's',  0xB5, 't',  'F',  'T',  'O',  'd',  '8',  'f',  'e',  'n',
    '=',  0xB1, '>',  '<',  '(',  ')',  0xF7, '~',  0xB0, 0xB7, 0xB7, 'v',  'n',  0xB2, '_',  0xA0};

}  // namespace

char CharUpper1252(char ch) {
  uint8_t c = (uint8_t)ch;
  if (c >= 'a' && c <= 'z') return (char)(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return (char)(c - 32);
  switch (c) {
    case 0x9A: return (char)0x8A;  // s caron
    case 0x9C: return (char)0x8C;  // oe
    case 0x9E: return (char)0x8E;  // z caron
    case 0xFF: return (char)0x9F;  // y diaeresis
    default: return ch;
  }
}

void CharUpperText(char* text) {
  for (; *text; text++) *text = CharUpper1252(*text);
}

const char* CharNextPtr(const char* p) { return *p ? p + 1 : p; }

const char* CharPrevPtr(const char* start, const char* p) { return p > start ? p - 1 : start; }

void OemToAnsiInPlace(char* text, int len) {
  if (len < 0) len = (int)strlen(text);
  for (int i = 0; i < len; i++) {
    uint8_t c = (uint8_t)text[i];
    if (c >= 0x80) text[i] = (char)kOem437To1252[c - 0x80];
  }
}

int Utf16ToAnsi(const uint8_t* src, int srcBytes, char* out, int outSize) {
  if (outSize <= 0) return 0;
  int n = 0;
  for (int i = 0; i + 1 < srcBytes && n + 1 < outSize; i += 2) {
    uint32_t u = LoadLe16(src + i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < srcBytes) i += 2, u = 0xFFFD;  // a pair: no 1252
    int c = UnicodeToCp1252(u);
    out[n++] = c < 0 ? '?' : (char)c;
  }
  out[n] = 0;
  return n;
}
