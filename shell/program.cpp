#include "shell/program.h"

#include "platform/platform.h"
#include "shell/own_archive.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/ui.h"

int StartProgram(intptr_t instance) {
  gShell.instance = instance;
  gShell.modulePath[0] = 0;
  GetModulePath(gShell.modulePath, sizeof gShell.modulePath);
  return RunStartup();
}

int FinishProgram() {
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

int RunProgram(intptr_t instance) {
  int r = StartProgram(instance);
  return r ? r : FinishProgram();
}
