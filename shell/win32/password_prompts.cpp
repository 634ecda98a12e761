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
};

const PasswordPrompt kEntryPrompt = {IDD_ENTRY_PASSWORD, IDC_ENTRY_PASSWORD_TEXT,
                                     IDC_ENTRY_PASSWORD_EDIT, kLangEntryPassword};
const PasswordPrompt kHeaderPrompt = {IDD_HEADER_PASSWORD, IDC_HEADER_PASSWORD_TEXT,
                                      IDC_HEADER_PASSWORD_EDIT, kLangHeaderPassword};

// The open prompt's file name and where its answer goes (kPathSize bytes).
const char* gName;
char* gAnswer;

const ItemText kPasswordTexts[] = {{0, kLangPasswordTitle},
                                   {IDC_PASSWORD_LABEL, kLangPasswordLabel},
                                   {IDOK, kLangOk},
                                   {IDCANCEL, kLangCancel}};

INT_PTR PasswordProc(HWND dialog, UINT msg, WPARAM wParam, const PasswordPrompt& p) {
  if (msg == WM_INITDIALOG) {
    StartPrompt(dialog, kPasswordTexts, sizeof kPasswordTexts / sizeof kPasswordTexts[0]);
    char text[1100];
    FormatText(text, sizeof text, LangText(p.message), gName);
    SetDlgItemTextA(dialog, p.textControl, text);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (LOWORD(wParam) == IDOK) GetDlgItemTextA(dialog, p.editControl, gAnswer, kPathSize);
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

// A prompt that cannot be created counts as OK with the (empty) answer.
int AskPassword(int templateId, DLGPROC procedure, const char* name, char* answer) {
  gName = name;
  gAnswer = answer;
  return RunPrompt(templateId, procedure) != IDCANCEL;
}

}  // namespace

int UiAskEntryPassword(const char* fileName, char* answer) {
  return AskPassword(IDD_ENTRY_PASSWORD, EntryPasswordProc, fileName, answer);
}

int UiAskHeaderPassword(const char* archiveName, char* answer) {
  return AskPassword(IDD_HEADER_PASSWORD, HeaderPasswordProc, archiveName, answer);
}
