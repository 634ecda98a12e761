// What the Windows stub has instead of a C runtime start-up.
//
// The stub links without MinGW's start-up code and default libraries (-nostartfiles
// -nodefaultlibs, see shell/CMakeLists.txt), against msvcrt.dll and the system DLLs alone:
// the start-up code, the compiler's own 64-bit division and the C++ library's allocation
// operators bring thread-local storage callbacks, pseudo-relocations, unwind tables, the
// exception machinery and type information, several times what the stub's own code needs,
// and the stub with its resources must stay below 98304 bytes. This folder holds the few
// pieces of a runtime it does need:
//
//   start.cpp               the process entry, OrxEntry: the runtime's error mode, the global
//                           constructors, StubMain, and exit() with its result
//   global_constructors.cpp __main: the constructors once, the destructors at exit
//   long_division.*         the 64-bit division helpers the compiler calls on 32-bit x86
//   operator_new.cpp        the C++ allocation operators on the C runtime's heap, no exceptions
//
// The first three are object files linked into the stub itself (orx_win32_crt), not a library:
// the linker must take each of them whether or not it has seen a reference to it in time (the
// calls of the division helpers appear only when link-time optimisation generates the code).
// The allocation operators are in the platform library, taken only by a program that uses them.
#pragma once

#include <stdint.h>

// The program proper, called once by the entry with the module handle (dialogs and icons are
// loaded from it); its result is the process exit code.
int StubMain(intptr_t instance);
