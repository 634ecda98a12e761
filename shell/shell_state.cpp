/*
 * Holds the shell's global state; the wipe writes through volatile pointers so that the compiler
 * cannot drop it.
 */
#include "shell/shell_state.h"

#include <string.h>

ShellState gShell;
SfxSettings gSettings;

void WipeShellSecrets() {
  volatile char* a = gShell.entryPasswordAnswer;
  volatile char* b = gShell.headerPasswordAnswer;
  for (size_t i = 0; i < sizeof gShell.entryPasswordAnswer; i++) a[i] = 0;
  for (size_t i = 0; i < sizeof gShell.headerPasswordAnswer; i++) b[i] = 0;
}
