#include "archive/result_messages.h"

#include "platform/platform.h"

#include <stdio.h>

int ExitCodeFor(uint32_t code) {
  switch (code) {
    case 0: return 0;
    case 10000: return 3;
    case 9960: case 9962: case 9964: return 4;
    case 15: case 18: case 100: case 160: case 161: return 5;
    case 101: return 6;
    case 8: return 7;
    case 2926: return 9;
    default: break;
  }
  if (code >= 2 && code <= 6) return 5;
  if (code >= 103 && code <= 105) return 5;
  if (code >= 150 && code <= 152) return 5;
  if (code >= 156 && code <= 158) return 5;
  return 8;
}

uint32_t ResultMessageIndex(uint32_t code) {
  switch (code) {
    case 5: return 36;
    case 8: return 38;
    case 101: return 41;
    case 106: return 43;
    case 2926: return 42;
    case 9961: return 40;
    case 9962: return 35;
    case 9964: return 39;
    case 9965: case 9966: case 9968: case 9970: case 9977: return 37;
    default: return 44;
  }
}

const char* DefaultResultText(uint32_t index) {
  switch (index) {
    case 35: return "CRC-Error.";
    case 36: return "Access denied.";
    case 37: return "This file does not seem to be a valid archive.";
    case 38: return "Insufficient memory.";
    case 39: return "This archive contains invalid data.";
    case 40: return "This archive is password protected.";
    case 41: return "Floppy or disk is full.";
    case 42: return "Canceled by user.";
    case 43: return "Could not run '%s'.";
    case 44: return "Error (%u) in %s.";
    default: return "";
  }
}

int FormatResultMessage(char* out, int size, uint32_t code, const char* fileName) {
  if (size <= 0) return 0;
  uint32_t index = ResultMessageIndex(code);
  const char* text = DefaultResultText(index);
  const char* name = fileName ? fileName : "";
  // The platform's formatter, not the C library's: its printf family costs the stub 20 KB.
  if (index == 44) return FormatText(out, size, text, (unsigned)code, name);
  if (index == 43) return FormatText(out, size, text, name);
  return FormatText(out, size, "%s", text);
}
