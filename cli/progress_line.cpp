// The progress line of orx a, x and t: the same on every system, drawn through the three
// services of cli/terminal.h.
#include <stdio.h>

#include <string>

#include "cli/terminal.h"

namespace {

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

ProgressLine::ProgressLine(bool quiet) : enabled_(ProgressTerminal() && !quiet), start_(ProgressClock()) {}

void ProgressLine::SetQuiet(bool quiet) {
  if (quiet) Done();
  enabled_ = ProgressTerminal() && !quiet;
}

void ProgressLine::AddTotal(uint64_t bytes) { total_ += bytes; }

void ProgressLine::Restart(uint64_t total) {
  total_ = total;
  done_ = 0;
  start_ = ProgressClock();
}

void ProgressLine::Advance(uint64_t bytes) {
  done_ += bytes;
  Draw(false);
}

void ProgressLine::Draw(bool force) {
  if (!enabled_) return;
  double now = ProgressClock();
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
  ProgressErase();
  fputs(line.c_str(), stderr);
  fflush(stderr);
  shown_ = true;
}

void ProgressLine::Done() {
  if (shown_) {
    ProgressErase();
    fflush(stderr);
  }
  shown_ = false;
}
