// The Windows stub's main: the start of its own C runtime (platform/win32/crt/start.cpp) calls
// it once the global constructors have run.
#include "platform/win32/crt/start.h"
#include "shell/program.h"

int StubMain(intptr_t instance) { return RunProgram(instance); }
