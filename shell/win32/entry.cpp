// Process entry of the Windows stub. The command line is not read: everything the run needs is
// in the payload appended to the program's own file. Returning from WinMain lets the runtime
// run the exit handlers (the archive reader's destructor wipes its key material) and end the
// process with the code through ExitProcess.
#include <windows.h>

#include "shell/program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunProgram((intptr_t)instance);
}
