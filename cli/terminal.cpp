#include "cli/terminal.h"

#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// Opened on the first call and kept; a failed open stays null and is not retried.
FILE* Tty() {
  static FILE* tty = fopen("/dev/tty", "r+");
  return tty;
}

bool ReadAnswer(const std::string& prompt, std::string* answer, bool echo) {
  FILE* t = Tty();
  if (!t) return false;
  // Echo goes off before the prompt appears, and nothing typed ahead is discarded.
  struct termios saved, quiet;
  bool hidden = false;
  if (!echo && tcgetattr(fileno(t), &saved) == 0) {
    quiet = saved;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    hidden = tcsetattr(fileno(t), TCSANOW, &quiet) == 0;
  }
  fputs(prompt.c_str(), t);
  fflush(t);
  char line[1024];
  bool ok = fgets(line, sizeof line, t) != nullptr;
  // Restores only settings that were changed; the newline replaces the Enter that was not echoed.
  if (hidden) {
    tcsetattr(fileno(t), TCSANOW, &saved);
    fputs("\n", t);
  }
  if (ok) {
    line[strcspn(line, "\r\n")] = 0;
    *answer = line;
  }
  memset(line, 0, sizeof line);
  return ok;
}

}  // namespace

bool HaveTerminal() { return Tty() != nullptr; }
bool AskLine(const std::string& prompt, std::string* answer) { return ReadAnswer(prompt, answer, true); }
bool AskSecret(const std::string& prompt, std::string* answer) {
  return ReadAnswer(prompt, answer, false);
}

double ProgressClock() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

bool ProgressTerminal() { return isatty(2) != 0; }

void ProgressErase() { fputs("\r\033[K", stderr); }
