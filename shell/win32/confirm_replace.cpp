// The confirm-replace prompt (5021): the existing file and the archived one, each with the
// icon of the file's type, its size and its last-write date. Closed with OK (replace), Replace
// all, No (skip) or Cancel (also the close box).
#include "shell/win32/dialogs.h"

#include <shellapi.h>

#include "resources/resource_ids.h"
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/ui.h"

namespace {

HICON gTypeIcon;
// The open prompt's files: the one in the way and the entry that would replace it.
const FindRecord* gExisting;
const FindRecord* gArchived;
char gLine[kPathSize];  // a formatted text of the prompt

const ItemText kReplaceTexts[] = {
    {0, kLangConfirmReplace},
    {IDOK, kLangOk},
    {IDC_REPLACE_ALL, kLangConfirmReplaceAll},
    {IDNO, kLangNo},
    {IDCANCEL, kLangCancel},
    {IDC_REPLACE_EXISTING_LABEL, kLangReplaceExisting},
    {IDC_REPLACE_ARCHIVED_LABEL, kLangWithThisOne},
};

// "1023 Bytes" below 1 KB, else whole KB ("1 KB" for 2047 bytes), then the local date and time.
void Describe(HWND dialog, int control, const FindRecord& r) {
  uint64_t local = 0;
  UtcFileTimeToLocal(r.writeTime, &local);
  char date[100], time[100];
  FormatTimeOfDay(local, 0, time, sizeof time);
  FormatLongDate(local, date, sizeof date);
  uint32_t size = (uint32_t)r.size;
  uintptr_t args[3] = {(uintptr_t)date, (uintptr_t)time, size < 1024 ? size : size / 1024};
  FormatMessageText(gLine, sizeof gLine,
                    LangText(size < 1024 ? kLangSizeInBytes : kLangSizeInKilobytes), args);
  SetDlgItemTextA(dialog, control, gLine);
}

INT_PTR CALLBACK ConfirmReplaceProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    StartPrompt(dialog, kReplaceTexts, sizeof kReplaceTexts / sizeof kReplaceTexts[0]);
    SHFILEINFOA info;
    ZeroMemory(&info, sizeof info);
    SHGetFileInfoA(gExisting->name, 0, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES);
    if ((gTypeIcon = info.hIcon) != nullptr) {
      SendDlgItemMessageA(dialog, IDC_REPLACE_EXISTING_ICON, STM_SETICON, (WPARAM)info.hIcon, 0);
      SendDlgItemMessageA(dialog, IDC_REPLACE_ARCHIVED_ICON, STM_SETICON, (WPARAM)info.hIcon, 0);
    }
    uintptr_t args[1] = {(uintptr_t)gExisting->name};
    FormatMessageText(gLine, sizeof gLine, LangText(kLangFileExists), args);
    SetDlgItemTextA(dialog, IDC_REPLACE_QUESTION, gLine);
    Describe(dialog, IDC_REPLACE_EXISTING_INFO, *gExisting);
    Describe(dialog, IDC_REPLACE_ARCHIVED_INFO, *gArchived);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    int id = LOWORD(wParam);
    if (id == IDOK || id == IDNO || id == IDCANCEL || id == IDC_REPLACE_ALL) {
      EndDialog(dialog, id);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

int UiConfirmReplace(const FindRecord& existing, const FindRecord& archived) {
  gExisting = &existing;
  gArchived = &archived;
  gTypeIcon = nullptr;
  int button = RunPrompt(IDD_CONFIRM_REPLACE, ConfirmReplaceProc);
  if (gTypeIcon) DestroyIcon(gTypeIcon);
  return button;
}
