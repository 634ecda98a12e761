// The system's two text formatters. FormatText follows the printf-like formatter of Windows:
// %s, %c, %d/%i, %u, %x/%X with an optional l, '-', '0' and width; at most 1024 characters.
// FormatMessageText follows message formatting from a string with an argument array: %1..%99
// insert a text argument, %n!fmt! formats the argument with a printf conversion, %% is '%', %n is a
// line break, %0 ends the text.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

namespace {

struct Out {
  char* p;
  int size;
  int n;
  void Put(char c) {
    if (n + 1 < size) p[n++] = c;
  }
  void Puts(const char* s, int width, bool left) {
    int len = (int)strlen(s);
    if (!left)
      for (int i = len; i < width; i++) Put(' ');
    for (int i = 0; i < len; i++) Put(s[i]);
    if (left)
      for (int i = len; i < width; i++) Put(' ');
  }
  int End() {
    if (size > 0) p[n] = 0;
    return n;
  }
};

// One conversion: conversion is the text after '%' up to and including the conversion letter.
void Convert(Out& o, char conv, bool left, bool zero, int width, long long sval,
             unsigned long long uval, const char* sarg) {
  char num[32];
  switch (conv) {
    case 's': o.Puts(sarg ? sarg : "(null)", width, left); return;
    case 'c': num[0] = (char)uval, num[1] = 0; o.Puts(num, width, left); return;
    case 'd':
    case 'i': snprintf(num, sizeof num, "%lld", sval); break;
    case 'u': snprintf(num, sizeof num, "%llu", uval); break;
    case 'x': snprintf(num, sizeof num, "%llx", uval); break;
    case 'X': snprintf(num, sizeof num, "%llX", uval); break;
    default: return;
  }
  if (zero && !left) {
    int len = (int)strlen(num);
    int sign = num[0] == '-';
    if (sign) o.Put('-');
    for (int i = len; i < width; i++) o.Put('0');
    o.Puts(num + sign, 0, false);
  } else {
    o.Puts(num, width, left);
  }
}

}  // namespace

int FormatText(char* out, int size, const char* format, ...) {
  if (size > 1025) size = 1025;
  Out o{out, size, 0};
  va_list ap;
  va_start(ap, format);
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      o.Put(*f);
      continue;
    }
    f++;
    if (*f == '%') {
      o.Put('%');
      continue;
    }
    bool left = false, zero = false;
    for (; *f == '-' || *f == '0'; f++) (*f == '-' ? left : zero) = true;
    int width = 0;
    for (; *f >= '0' && *f <= '9'; f++) width = width * 10 + (*f - '0');
    bool isLong = false;
    if (*f == 'l') isLong = true, f++;
    char conv = *f;
    if (!conv) break;
    long long sv = 0;
    unsigned long long uv = 0;
    const char* sa = nullptr;
    if (conv == 's') sa = va_arg(ap, const char*);
    else if (conv == 'd' || conv == 'i') sv = isLong ? va_arg(ap, long) : va_arg(ap, int);
    else if (conv == 'u' || conv == 'x' || conv == 'X' || conv == 'c')
      uv = isLong ? va_arg(ap, unsigned long) : va_arg(ap, unsigned);
    else {
      o.Put(conv);  // unknown conversions print their letter, as the Windows formatter does
      continue;
    }
    Convert(o, conv, left, zero, width, sv, uv, sa);
  }
  va_end(ap);
  return o.End();
}

int FormatMessageText(char* out, int size, const char* format, const uintptr_t* args) {
  Out o{out, size, 0};
  for (const char* f = format; *f; f++) {
    if (*f != '%') {
      o.Put(*f);
      continue;
    }
    char c = *++f;
    if (c == 0) break;
    if (c == '0') break;
    if (c == 'n') {
      o.Put('\r');
      o.Put('\n');
      continue;
    }
    if (c < '1' || c > '9') {
      o.Put(c);  // %% %. %! and the like stand for the character itself
      continue;
    }
    int index = c - '0';
    if (f[1] >= '0' && f[1] <= '9') index = index * 10 + (*++f - '0');
    uintptr_t arg = args ? args[index - 1] : 0;
    if (f[1] == '!') {
      const char* conversion = f + 2;
      const char* end = strchr(conversion, '!');
      if (end) {
        f = end;
        bool left = false, zero = false;
        for (; *conversion == '-' || *conversion == '0'; conversion++) (*conversion == '-' ? left : zero) = true;
        int width = 0;
        for (; *conversion >= '0' && *conversion <= '9'; conversion++) width = width * 10 + (*conversion - '0');
        if (*conversion == 'l' || *conversion == 'h') conversion++;
        Convert(o, *conversion, left, zero, width, (long long)(int32_t)arg,
                (unsigned long long)(uint32_t)arg, (const char*)arg);
        continue;
      }
    }
    o.Puts(arg ? (const char*)arg : "", 0, false);
  }
  return o.End();
}
