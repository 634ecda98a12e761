// The two password prompts: 109 for an encrypted entry (naming the file) and 5022 for an
// encrypted archive directory (naming the archive). One layout; the field always starts empty
// and the answer is at most 271 characters.
#include "resources/resource_ids.h"
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/ui.h"
#include "shell/win32/dialogs.h"

namespace {

struct PasswordPrompt {
  int templateId;
  int textControl;
  int editControl;
  int message;  // the language string formatted with the name
  const char* name;
  char* answer;
};

const PasswordPrompt kEntryPrompt = {IDD_ENTRY_PASSWORD,      IDC_ENTRY_PASSWORD_TEXT,
                                     IDC_ENTRY_PASSWORD_EDIT, kLangEntryPassword,
                                     gShell.entryFileName,    gShell.entryPasswordAnswer};
const PasswordPrompt kHeaderPrompt = {IDD_HEADER_PASSWORD,      IDC_HEADER_PASSWORD_TEXT,
                                      IDC_HEADER_PASSWORD_EDIT, kLangHeaderPassword,
                                      gShell.archiveFileName,   gShell.headerPasswordAnswer};

const ItemText kPasswordTexts[] = {{0, kLangPasswordTitle},
                                   {IDC_PASSWORD_LABEL, kLangPasswordLabel},
                                   {IDOK, kLangOk},
                                   {IDCANCEL, kLangCancel}};

INT_PTR PasswordProc(HWND dialog, UINT msg, WPARAM wParam, const PasswordPrompt& p) {
  if (msg == WM_INITDIALOG) {
    StartPrompt(dialog, kPasswordTexts, sizeof kPasswordTexts / sizeof kPasswordTexts[0]);
    char text[1100];
    FormatText(text, sizeof text, LangText(p.message), p.name);
    SetDlgItemTextA(dialog, p.textControl, text);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (LOWORD(wParam) == IDOK) GetDlgItemTextA(dialog, p.editControl, p.answer, 272);
    // The edit control's own copy of the password goes with the dialog.
    SetDlgItemTextA(dialog, p.editControl, "");
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK EntryPasswordProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return PasswordProc(dialog, msg, wParam, kEntryPrompt);
}

INT_PTR CALLBACK HeaderPasswordProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return PasswordProc(dialog, msg, wParam, kHeaderPrompt);
}

}  // namespace

// A prompt that cannot be created counts as OK with the (empty) answer.
int UiAskEntryPassword() { return RunPrompt(IDD_ENTRY_PASSWORD, EntryPasswordProc) != IDCANCEL; }

int UiAskHeaderPassword() { return RunPrompt(IDD_HEADER_PASSWORD, HeaderPasswordProc) != IDCANCEL; }
