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

// One progress line on standard error, rewritten in place; only when stderr is a terminal.
class ProgressLine {
 public:
  ProgressLine();
  void Show(const std::string& name, uint32_t percent);
  void Done();  // ends the line
 private:
  bool enabled_;
  bool shown_ = false;
  uint32_t lastPercent_ = 1000;
  std::string lastName_;
};
