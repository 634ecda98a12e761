// The command line of the Linux stub: the switches that scripts and users of shell installers
// expect. The Windows stub reads no command line.
#pragma once

struct StubSwitches {
  bool help;        // --help: the switches, nothing else
  bool list;        // --list: the archive's entries
  bool check;       // --check: decode and check every entry, write nothing
  bool unattended;  // --unattended, --quiet: no dialog, no questions, nothing said but errors
  bool noExec;      // --noexec: do not start the program to run afterwards
  const char* target;  // --target DIR, or none
};

// Reads argv[1..argc-1] into switches. 1, or 0 with the reason in error (a static text) and the
// switch in offending.
int ParseStubSwitches(int argc, char** argv, StubSwitches* switches, const char** error,
                      const char** offending);
// The text of --help for the program named program.
void PrintStubUsage(const char* program, bool toStandardError);
