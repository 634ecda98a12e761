// Start-up: find the payload in the program's own file, load the language table from it, read
// the settings and derive the run flags.
#pragma once

#include <stdint.h>

// Start-up failures and their exit codes.
constexpr int kStartupNoMemory = 7;
constexpr int kStartupNoPayload = -1;
constexpr int kStartupNoTempFile = 5;
constexpr int kStartupNoLanguage = -2;
constexpr int kStartupNoProgramFile = -3;  // the program's own file cannot be opened

// 0 to go on; otherwise the message has been shown and the value is the exit code.
int RunStartup();
// Shows the fixed bilingual message for a start-up code (no language table exists yet) and
// returns the code.
int ShowStartupError(int code);
int MatchMagic(const uint8_t* data, const char* magic, uint32_t n);
// Splits "program|arguments" at the first '|': the arguments go to arguments (kPathSize bytes) and
// the command ends at the '|'. A '|' in first place leaves the command as it is.
void SplitCommandArguments(char* command, char* arguments);
