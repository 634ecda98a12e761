// The terminal on Windows (see cli/terminal.h): questions go to the console (CONIN$/CONOUT$, so
// they reach the user also when the standard streams are redirected), answers are read in
// UTF-16 and kept in UTF-8, the password without echo by switching the console's echo off; the progress line is redrawn with a carriage return
// and blanks, which every console shows.
#include "cli/terminal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "platform/win32/wide_text.h"

namespace {

struct Console {
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  bool Present() const { return in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE; }
};

const Console& TheConsole() {
  static Console c = [] {
    Console k;
    k.in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    k.out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode;
    // A console handle that is no console (no console attached) counts as none.
    if (k.in != INVALID_HANDLE_VALUE && !GetConsoleMode(k.in, &mode)) {
      CloseHandle(k.in);
      k.in = INVALID_HANDLE_VALUE;
    }
    return k;
  }();
  return c;
}

void Write(HANDLE out, const char* text) {
  DWORD written;
  WriteFile(out, text, (DWORD)strlen(text), &written, nullptr);
}

bool ReadAnswer(const std::string& prompt, std::string* answer, bool echo) {
  const Console& c = TheConsole();
  if (!c.Present()) return false;
  DWORD saved = 0;
  bool hidden = false;
  if (!echo && GetConsoleMode(c.in, &saved))
    hidden = SetConsoleMode(c.in, saved & ~(DWORD)ENABLE_ECHO_INPUT) != 0;
  Write(c.out, prompt.c_str());
  // Read as UTF-16 and kept in UTF-8, as the tool's text is everywhere.
  wchar_t line[1024];
  DWORD got = 0;
  bool ok = ReadConsoleW(c.in, line, 1023, &got, nullptr) && got > 0;
  if (hidden) {
    SetConsoleMode(c.in, saved);
    Write(c.out, "\r\n");
  }
  if (ok) {
    line[got] = 0;
    line[wcscspn(line, L"\r\n")] = 0;
    std::string utf8 = Utf8FromWide(line);
    *answer = utf8;
    SecureZeroMemory(&utf8[0], utf8.size());
  }
  SecureZeroMemory(line, sizeof line);
  return ok;
}

}  // namespace

bool HaveTerminal() { return TheConsole().Present(); }
bool AskLine(const std::string& prompt, std::string* answer) { return ReadAnswer(prompt, answer, true); }
bool AskSecret(const std::string& prompt, std::string* answer) {
  return ReadAnswer(prompt, answer, false);
}

double ProgressClock() { return (double)GetTickCount64() / 1000.0; }

bool ProgressTerminal() { return _isatty(2) != 0; }

// The console's own line erase is not there on every Windows: the line is overwritten with
// blanks instead (the progress line never reaches 79 characters).
void ProgressErase() { fprintf(stderr, "\r%79s\r", ""); }
