#include "platform/posix/native_path.h"

#include <string.h>

#include "common/code_pages.h"

int ToNativePath(const char* path, char* out, size_t size) {
  if (!size) return 0;
  size_t n = 0;
  if (path[0] && path[1] == ':') return 0;  // "C:\..." names a Windows drive
  for (const uint8_t* p = (const uint8_t*)path; *p; p++) {
    uint32_t cp = *p == '\\' ? '/' : Cp1252ToUnicode(*p);
    uint8_t buf[3];
    size_t len;
    if (cp < 0x80) {
      buf[0] = (uint8_t)cp;
      len = 1;
    } else if (cp < 0x800) {
      buf[0] = (uint8_t)(0xC0 | cp >> 6);
      buf[1] = (uint8_t)(0x80 | (cp & 0x3F));
      len = 2;
    } else {
      // Three bytes are enough, since no table entry exceeds 0xFFFF. Byte 0x80 is 0x20AC and
      // becomes E2 82 AC.
      buf[0] = (uint8_t)(0xE0 | cp >> 12);
      buf[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = (uint8_t)(0x80 | (cp & 0x3F));
      len = 3;
    }
    // The >= keeps one byte for the NUL. On this return out is left unterminated, so callers must
    // test the result.
    if (n + len >= size) return 0;
    memcpy(out + n, buf, len);
    n += len;
  }
  out[n] = 0;
  return 1;
}

namespace {

void FromUtf8(const char* native, char* out, size_t size, bool path) {
  if (!size) return;
  size_t n = 0;
  const uint8_t* p = (const uint8_t*)native;
  while (*p && n + 1 < size) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) cp = *p, extra = 0;
    else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, extra = 1;
    else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, extra = 2;
    else if ((*p & 0xF8) == 0xF0) cp = *p & 0x07, extra = 3;
    else cp = 0xFFFD, extra = 0;  // a stray continuation byte
    p++;
    for (; extra > 0; extra--) {
      // The offending byte is not consumed, so a NUL still ends the outer loop and C3 41 yields
      // "?A".
      if ((*p & 0xC0) != 0x80) {
        cp = 0xFFFD;
        break;
      }
      cp = cp << 6 | (*p++ & 0x3F);
    }
    int c = path && cp == '/' ? '\\' : UnicodeToCp1252(cp);
    out[n++] = c < 0 ? '?' : (char)c;
  }
  out[n] = 0;
}

}  // namespace

void FromNativePath(const char* native, char* out, size_t size) { FromUtf8(native, out, size, true); }

void Utf8ToCp1252Text(const char* utf8, char* out, size_t size) { FromUtf8(utf8, out, size, false); }

void Cp1252ToUtf8Buffer(const char* text, char* out, size_t size) {
  if (!size) return;
  size_t n = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint32_t cp = Cp1252ToUnicode(*p);
    uint8_t buf[3];
    size_t len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    if (len == 1) buf[0] = (uint8_t)cp;
    else if (len == 2) buf[0] = (uint8_t)(0xC0 | cp >> 6), buf[1] = (uint8_t)(0x80 | (cp & 0x3F));
    else
      buf[0] = (uint8_t)(0xE0 | cp >> 12), buf[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F)),
      buf[2] = (uint8_t)(0x80 | (cp & 0x3F));
    if (n + len >= size) break;
    memcpy(out + n, buf, len);
    n += len;
  }
  out[n] = 0;
}
