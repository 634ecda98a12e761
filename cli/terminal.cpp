/*
 * Questions go through one /dev/tty stream, so they work while stdin or stdout is redirected;
 * progress goes to stderr and is redrawn only when the name or percentage changes.
 */
#include "cli/terminal.h"

#include <stdio.h>
#include <string.h>
#include <termios.h>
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

ProgressLine::ProgressLine() : enabled_(isatty(2)) {}

void ProgressLine::Show(const std::string& name, uint32_t percent) {
  if (!enabled_ || (percent == lastPercent_ && name == lastName_)) return;
  lastPercent_ = percent;
  lastName_ = name;
  const int width = 30;
  // 50 percent fills 15 of 30 cells; above 100, width - filled would go negative.
  int filled = (int)percent * width / 100;
  std::string bar(filled, '#');
  bar.append(width - filled, '.');
  fprintf(stderr, "\r\033[K[%s] %3u%%  %s", bar.c_str(), percent, name.c_str());
  fflush(stderr);
  shown_ = true;
}

void ProgressLine::Done() {
  if (shown_) fputs("\r\033[K", stderr);
  shown_ = false;
  // Matches no real percentage, so the next Show draws even for the same name.
  lastPercent_ = 1000;
}
