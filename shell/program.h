// The whole run of the self-extractor, from start-up to the exit code. The process entry of each
// build (StubMain on Windows, main on Linux) stores nothing else and calls it.
#pragma once

#include <stdint.h>

// instance: the module handle dialogs and icons are loaded from (0 on Linux).
int RunProgram(intptr_t instance);

// The same run in its two steps, for the Linux entry, which applies its command line to the
// settings in between. StartProgram finds the payload and reads texts and settings: 0 to go on,
// else the exit code (the message has been shown). FinishProgram runs the dialog, or the
// unattended extraction, and returns the exit code.
int StartProgram(intptr_t instance);
int FinishProgram();
