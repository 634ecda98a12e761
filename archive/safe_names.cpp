#include "archive/safe_names.h"

#include <string.h>

#include "platform/platform.h"

namespace {

bool IsControl(uint8_t c) { return (c >= 1 && c <= 31) || c == 127; }

bool RefusedByWindows(uint8_t c) {
  return (c >= 1 && c <= 31) || strchr("<>:\"|?*", c) != nullptr;
}

// True when the component [name, name + length) is a device name before its first dot (blanks
// in front of the dot do not count: "NUL .txt" is the device as well). COM and LPT take the
// digits 1..9 and the superscripts 1, 2, 3 of code page 1252.
bool IsDeviceName(const char* name, size_t length) {
  size_t n = 0;
  while (n < length && name[n] != '.') n++;
  while (n > 0 && name[n - 1] == ' ') n--;
  char up[5] = {0};
  if (n < 3 || n > 4) return false;
  for (size_t i = 0; i < n; i++) up[i] = CharUpper1252(name[i]);
  if (n == 3) return !memcmp(up, "CON", 3) || !memcmp(up, "PRN", 3) || !memcmp(up, "AUX", 3) ||
                     !memcmp(up, "NUL", 3);
  uint8_t digit = (uint8_t)up[3];
  bool numbered = (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  return numbered && (!memcmp(up, "COM", 3) || !memcmp(up, "LPT", 3));
}

}  // namespace

uint32_t MakeNameSafe(char* path, size_t size, int windowsRules) {
  uint32_t changed = 0;
  char* start = path;
  for (;;) {
    char* end = start;
    while (*end && *end != '\\') end++;
    size_t length = (size_t)(end - start);
    bool touched = false;
    for (char* c = start; c < end; c++) {
      uint8_t u = (uint8_t)*c;
      if (windowsRules ? RefusedByWindows(u) : IsControl(u)) {
        *c = '_';
        touched = true;
      }
    }
    if (windowsRules && length) {
      if (end[-1] == '.' || end[-1] == ' ') {
        end[-1] = '_';
        touched = true;
      }
      if (IsDeviceName(start, length)) {
        size_t total = strlen(path);
        if (total + 2 <= size) {
          memmove(start + 1, start, total - (size_t)(start - path) + 1);
          end++;
        }
        *start = '_';
        touched = true;
      }
    }
    if (touched) changed++;
    if (!*end) break;
    start = end + 1;
  }
  return changed;
}

uint32_t TerminalEscape(uint8_t c, uint8_t next, int kind, char* out) {
  if (kind == kShownLines && (c == '\n' || c == '\t')) {
    out[0] = (char)c;
    return 1;
  }
  if (kind == kShownLines && c == '\r' && next == '\n') return 0;
  bool c1 = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
  if (IsControl(c) || c1) {
    out[0] = '\\';
    out[1] = (char)('0' + (c >> 6));
    out[2] = (char)('0' + ((c >> 3) & 7));
    out[3] = (char)('0' + (c & 7));
    return 4;
  }
  out[0] = (char)c;
  if (c != '\\' || (kind == kShownPath && !(next >= '0' && next <= '7'))) return 1;
  out[1] = '\\';
  return 2;
}

void EscapeForTerminal(const char* text, char* out, size_t size, int kind) {
  if (!size) return;
  size_t n = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    char piece[4];
    uint32_t k = TerminalEscape(p[0], p[1], kind, piece);
    if (n + k >= size) break;
    memcpy(out + n, piece, k);
    n += k;
  }
  out[n] = 0;
}
