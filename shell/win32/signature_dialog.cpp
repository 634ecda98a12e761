// The signature report (5023) of the archive check: the program's file, when and by whom the
// archive was signed. OK, or Escape, closes it.
#include "resources/resource_ids.h"
#include "shell/shell_state.h"
#include "shell/ui.h"
#include "shell/win32/dialogs.h"

namespace {

const char* gReport;  // the open dialog's text

const ItemText kSignatureTexts[] = {{0, kLangSignatureTitle}, {IDOK, kLangOk}};

INT_PTR CALLBACK SignatureProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    StartPrompt(dialog, kSignatureTexts, sizeof kSignatureTexts / sizeof kSignatureTexts[0]);
    SetDlgItemTextA(dialog, IDC_SIGNATURE_TEXT, gReport);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void UiShowSignature(const char* text) {
  gReport = text;
  RunPrompt(IDD_SIGNATURE, SignatureProc);
}
