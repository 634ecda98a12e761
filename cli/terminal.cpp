#include "cli/terminal.h"

#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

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

namespace {

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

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

}  // namespace

ProgressLine::ProgressLine(bool quiet) : enabled_(isatty(2) && !quiet), start_(Now()) {}

void ProgressLine::SetQuiet(bool quiet) {
  if (quiet) Done();
  enabled_ = isatty(2) && !quiet;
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
  // Rate and time left once there is something to measure them by.
  if (elapsed >= 0.5 && done_) {
    double rate = (double)done_ / elapsed;
    line += "  " + Bytes(rate) + "/s";
    unsigned left = (unsigned)((double)(total - done_) / rate + 0.5);
    char eta[32];
    if (left >= 3600) snprintf(eta, sizeof eta, "  %u:%02u:%02u left", left / 3600, left / 60 % 60, left % 60);
    else snprintf(eta, sizeof eta, "  %u:%02u left", left / 60, left % 60);
    line += eta;
  }
  fprintf(stderr, "\r\033[K%s", line.c_str());
  fflush(stderr);
  shown_ = true;
}

void ProgressLine::Done() {
  if (shown_) {
    fputs("\r\033[K", stderr);
    fflush(stderr);
  }
  shown_ = false;
}
