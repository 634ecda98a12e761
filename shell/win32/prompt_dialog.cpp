// What the stub's dialogs have in common: their texts come from the language table when they
// open (the templates' own texts are never shown), the prompts are centred over the main
// window, which owns them.
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/win32/dialogs.h"

void SetDialogTexts(HWND dialog, const ItemText* texts, int count) {
  for (int i = 0; i < count; i++) {
    const char* text = LangText(texts[i].string);
    if (texts[i].control == 0) SetWindowTextA(dialog, text);
    else SetDlgItemTextA(dialog, texts[i].control, text);
  }
}

void StartPrompt(HWND dialog, const ItemText* texts, int count) {
  CentreWindow(dialog, (HWND)gShell.mainWindow);
  SetDialogTexts(dialog, texts, count);
}

int RunPrompt(int templateId, DLGPROC procedure) {
  return (int)DialogBoxParamA((HINSTANCE)gShell.instance, MAKEINTRESOURCEA(templateId),
                              (HWND)gShell.mainWindow, procedure, 0);
}
