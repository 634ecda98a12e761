// The Windows front end until the dialogs of the main window, the password, replace, new-disk
// and signature prompts are built: the main dialog is one OK/Cancel box with the explanation
// and the target folder, a replace question is a Yes/No/Cancel box, and the prompts that need a
// text field answer Cancel. Unattended runs do not depend on any of it.
#include <windows.h>

#include "archive/path_utils.h"
#include "shell/driver.h"
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/ui.h"

void UiRunMainDialog() {
  char program[kPathSize], title[1100], text[2048];
  FileNamePart(gShell.modulePath, program);
  FormatText(title, sizeof title, LangText(52), program);
  if (gShell.hasStartPrompt) {
    UINT style = gSettings.PromptStyle == 1 ? MB_YESNO | MB_ICONQUESTION
                 : gSettings.PromptStyle == 2 ? MB_OKCANCEL | MB_ICONINFORMATION
                                              : MB_OK | MB_ICONINFORMATION;
    const char* caption = gSettings.PromptCaption[0] ? gSettings.PromptCaption : LangText(45);
    int answer = MessageBoxA(nullptr, gSettings.PromptText, caption, style);
    if (answer != IDOK && answer != IDYES) return;
  }
  if (gShell.earlyArchiveCheck) {
    uint32_t r = CheckArchive();
    if (r) {
      gShell.resultCode = r;
      return;
    }
  }
  FormatText(text, sizeof text, "%s\r\n\r\n%s", LangText(14), gSettings.TargetFolder);
  if (MessageBoxA(nullptr, text, title, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
    gShell.cancelRequested = 1;
    return;
  }
  ExtractFromDialog(gSettings.TargetFolder, gShell.overwriteAll, 1, 0);
}

int UiAskEntryPassword() { return 0; }
int UiAskHeaderPassword() { return 0; }

int UiConfirmReplace(const char*) {
  uintptr_t args[1] = {(uintptr_t)gShell.existingFile.name};
  FormatMessageText(gShell.formattedLine, sizeof gShell.formattedLine, LangText(17), args);
  char text[600];
  FormatText(text, sizeof text, "%s\r\n%s", gShell.formattedLine, LangText(18));
  switch (MessageBoxA((HWND)gShell.mainWindow, text, LangText(16), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return kIdOk;
    case IDNO: return kIdNo;
    default: return kIdCancel;
  }
}

int UiAskNewDisk() { return kIdCancel; }

void UiShowSignature() {
  MessageBoxA((HWND)gShell.mainWindow, gShell.signatureText, LangText(53), MB_OK | MB_ICONINFORMATION);
}

void UiShowProgress(uint32_t) {}

void UiPumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
