// The orx tool's conversation with the person at the terminal: questions, passwords (never
// echoed), and a progress line on standard error. Without a terminal nothing is asked.
#pragma once

#include <stdint.h>

#include <string>

// True when the controlling terminal can be opened.
bool HaveTerminal();
// Asks on the terminal; false when there is none or it has ended.
bool AskLine(const std::string& prompt, std::string* answer);
bool AskSecret(const std::string& prompt, std::string* answer);

// One line of overall progress on standard error, rewritten in place: the bytes done of the
// total, the rate and the time left ("  41.5 MiB of 256.0 MiB  16 %  12.3 MiB/s  0:17 left").
// Only when standard error is a terminal and the user did not ask for quiet; redrawn at most
// ten times a second.
// What the progress line needs of the system (cli/terminal.cpp, cli/win/terminal.cpp): a clock
// in seconds that never goes back, whether standard error is a terminal, and erasing the line
// the cursor is on.
double ProgressClock();
bool ProgressTerminal();
void ProgressErase();

class ProgressLine {
 public:
  explicit ProgressLine(bool quiet = false);
  void SetQuiet(bool quiet);
  void AddTotal(uint64_t bytes);    // more work announced
  void Advance(uint64_t bytes);     // work done
  void Restart(uint64_t total);     // a new phase: done back to 0, this total
  void Done();                      // erases the line (before other output, and at the end)
  bool enabled() const { return enabled_; }

 private:
  void Draw(bool force);
  bool enabled_;
  bool shown_ = false;
  uint64_t total_ = 0, done_ = 0;
  double start_ = 0, lastDraw_ = 0;
};
