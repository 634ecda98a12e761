/*
 * Takes a run through its fixed order: the module path first, because start-up opens that file,
 * then settings, extraction and report, and last the password wipe.
 */
#include "shell/program.h"

#include "platform/platform.h"
#include "shell/driver.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/ui.h"

int RunProgram(intptr_t instance) {
  gShell.instance = instance;
  gShell.modulePath[0] = 0;
  GetModulePath(gShell.modulePath, sizeof gShell.modulePath);
  int r = RunStartup();
  if (r) return r;
  int exitCode;
  if (gSettings.Unattended != 0) {
    exitCode = RunUnattended();
  } else {
    UiRunMainDialog();
    exitCode = ReportDialogResult();
  }
  WipeShellSecrets();
  return exitCode;
}
