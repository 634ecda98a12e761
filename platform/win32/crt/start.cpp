// Process entry of the Windows stub. The command line is not read: everything the run needs is
// in the payload appended to the program's own file.
//
// The stub starts here directly instead of through the MinGW start-up code (linked with
// -nostartfiles, see shell/CMakeLists.txt): that code sets up what the stub never uses (command
// line and environment arguments, thread-local storage callbacks, runtime pseudo-relocations,
// floating-point exception handlers) and costs some 10 KB of a stub that must stay below 98304
// bytes. What the stub does need is done here: the global constructors run before StubMain,
// and the destructors (the archive reader's wipes its keys) run at exit through the C runtime's
// exit list, by exit(), which then ends the process with StubMain's result.
#include "platform/win32/crt/start.h"

#include <windows.h>
#include <stdlib.h>

extern "C" {

// Runs the global constructors once and registers the destructors with atexit
// (global_constructors.cpp).
void __main();
// msvcrt: tells the runtime to report its own fatal errors (abort) in a message box.
void __set_app_type(int type);

// The start-up code normally supplies atexit; the DLL runtime's _onexit keeps the same list that
// exit() runs, in reverse order of registration.
int atexit(void (*function)(void)) { return _onexit((_onexit_t)function) ? 0 : -1; }

void __stdcall OrxEntry() {
  __set_app_type(2);  // _GUI_APP
  __main();
  exit(StubMain((intptr_t)GetModuleHandleA(nullptr)));
}

}  // extern "C"
