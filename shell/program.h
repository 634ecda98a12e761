// The whole run of the self-extractor, from start-up to the exit code. The process entry of each
// build (WinMain on Windows, main on Linux) stores nothing else and calls it.
#pragma once

#include <stdint.h>

// instance: the module handle dialogs and icons are loaded from (0 on Linux).
int RunProgram(intptr_t instance);
