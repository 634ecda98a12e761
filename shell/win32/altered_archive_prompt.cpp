// The question after a failed signature check: the archive was altered (or its signature
// cannot be trusted); open it anyway? A Yes/No box over the main dialog, No the default, so
// that Enter does not open an altered program.
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/ui.h"
#include "shell/win32/dialogs.h"

int UiAskOpenAltered() {
  return MessageBoxA((HWND)gShell.mainWindow, LangText(kLangSignatureBroken),
                     LangText(kLangSignatureTitle),
                     MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}
