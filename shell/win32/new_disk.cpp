// The new-disk prompt (104): which volume is missing and where it was looked for, with a field
// for the folder in which to look next.
#include "resources/resource_ids.h"
#include "shell/shell_state.h"
#include "shell/ui.h"
#include "shell/win32/dialogs.h"

namespace {

// The open prompt's message and folder (kPathSize bytes), which takes the answer.
const char* gMessage;
char* gFolder;

const ItemText kDiskTexts[] = {{0, kLangNewDisk}, {IDOK, kLangOk}, {IDCANCEL, kLangCancel}};

INT_PTR CALLBACK NewDiskProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    StartPrompt(dialog, kDiskTexts, sizeof kDiskTexts / sizeof kDiskTexts[0]);
    SetDlgItemTextA(dialog, IDC_DISK_MESSAGE, gMessage);
    SetDlgItemTextA(dialog, IDC_DISK_FOLDER, gFolder);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (LOWORD(wParam) == IDOK) GetDlgItemTextA(dialog, IDC_DISK_FOLDER, gFolder, kPathSize);
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int UiAskNewDisk(const char* message, char* folder) {
  gMessage = message;
  gFolder = folder;
  return RunPrompt(IDD_NEW_DISK, NewDiskProc);
}
