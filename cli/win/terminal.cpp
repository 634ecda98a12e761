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

#include "cli/win/wide_text.h"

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

namespace {

double Now() { return (double)GetTickCount64() / 1000.0; }

std::string Bytes(double n) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (n >= 1024 && u < 4) {
    n /= 1024;
    u++;
  }
  char text[32];
  snprintf(text, sizeof text, u ? "%.1f %s" : "%.0f %s", n, units[u]);
  return text;
}

// The console's own line erase is not there on every Windows: the line is overwritten with
// blanks instead (the progress line never reaches 79 characters).
void EraseLine() { fprintf(stderr, "\r%79s\r", ""); }

}  // namespace

ProgressLine::ProgressLine(bool quiet) : enabled_(_isatty(2) && !quiet), start_(Now()) {}

void ProgressLine::SetQuiet(bool quiet) {
  if (quiet) Done();
  enabled_ = _isatty(2) && !quiet;
}

void ProgressLine::AddTotal(uint64_t bytes) { total_ += bytes; }

void ProgressLine::Restart(uint64_t total) {
  total_ = total;
  done_ = 0;
  start_ = Now();
}

void ProgressLine::Advance(uint64_t bytes) {
  done_ += bytes;
  Draw(false);
}

void ProgressLine::Draw(bool force) {
  if (!enabled_) return;
  double now = Now();
  if (!force && shown_ && now - lastDraw_ < 0.1) return;
  lastDraw_ = now;
  uint64_t total = total_ > done_ ? total_ : done_;
  double elapsed = now - start_;
  std::string line = Bytes((double)done_) + " of " + Bytes((double)total);
  if (total) line += "  " + std::to_string((unsigned)(done_ * 100 / total)) + " %";
  if (elapsed >= 0.5 && done_) {
    double rate = (double)done_ / elapsed;
    line += "  " + Bytes(rate) + "/s";
    unsigned left = (unsigned)((double)(total - done_) / rate + 0.5);
    char eta[32];
    if (left >= 3600) snprintf(eta, sizeof eta, "  %u:%02u:%02u left", left / 3600, left / 60 % 60, left % 60);
    else snprintf(eta, sizeof eta, "  %u:%02u left", left / 60, left % 60);
    line += eta;
  }
  EraseLine();
  fputs(line.c_str(), stderr);
  fflush(stderr);
  shown_ = true;
}

void ProgressLine::Done() {
  if (shown_) {
    EraseLine();
    fflush(stderr);
  }
  shown_ = false;
}
