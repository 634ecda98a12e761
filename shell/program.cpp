#include "shell/program.h"

#include "platform/platform.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

int RunProgram(intptr_t instance) {
  gShell.instance = instance;
  gShell.modulePath[0] = 0;
  GetModulePath(gShell.modulePath, sizeof gShell.modulePath);
  int r = RunStartup();
  if (r) return r;
  // Extraction is not wired in yet: a successful start-up ends the run.
  WipeShellSecrets();
  return 0;
}
