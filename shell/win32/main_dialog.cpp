// The main dialog "MAINWIN" of an interactive run: the explanation, the target folder with its
// browse button, the overwrite and run-after options, the progress bar, and Extract, Cancel,
// about and help. It may first show the builder's start prompt and check the archive (which
// shows a valid signature); extraction then runs inside the Extract handler, on this thread,
// while the callbacks pump the messages that keep the dialog painted and let Cancel through.
#include <string.h>

#include "archive/path_utils.h"
#include "resources/resource_ids.h"
#include "shell/language_table.h"
#include "shell/own_archive.h"
#include "shell/shell_state.h"
#include "shell/ui.h"
#include "shell/win32/dialogs.h"

namespace {

HWND gDialog;
bool gExtracting;

const ItemText kMainTexts[] = {
    {IDOK, kLangExtract},
    {IDCANCEL, kLangCancel},
    {IDC_MAIN_ABOUT, kLangAbout},
    {IDC_MAIN_HELP, kLangHelp},
    {-1, kLangFolderLabel},
    {IDC_MAIN_BROWSE, kLangBrowse},
    {IDC_MAIN_OVERWRITE, kLangOverwriteOption},
    {IDC_MAIN_RUN_AFTER, kLangRunAfterOption},
    {IDC_MAIN_EXPLANATION, kLangMainExplanation},
};

// 1 when the user answered OK or Yes.
int ShowStartPrompt() {
  UINT style = gSettings.PromptStyle == 1 ? MB_YESNO | MB_ICONQUESTION
               : gSettings.PromptStyle == 2 ? MB_OKCANCEL | MB_ICONINFORMATION
                                            : MB_OK | MB_ICONINFORMATION;
  const char* caption =
      gSettings.PromptCaption[0] ? gSettings.PromptCaption : LangText(kLangPromptCaption);
  int answer = MessageBoxA(gDialog, gSettings.PromptText, caption, style);
  return answer == IDOK || answer == IDYES;
}

// The browser starts at the stored target folder, not at the field's text; the choice goes
// into the field only (the target folder itself is taken when Extract is pressed).
void BrowseForTarget(HWND dialog) {
  char path[kPathSize];
  CopyText(path, gSettings.TargetFolder, sizeof path);
  RemoveTrailingBackslash(path);
  if (BrowseForFolder(dialog, path, LangText(kLangChooseFolder)))
    SetDlgItemTextA(dialog, IDC_MAIN_FOLDER, path);
}

// The run-after box says kLangRunAfterOption with the program's name, which may be long: the
// name loses characters in its middle ("setup-...-x64.exe") until the whole text fits beside
// the box's check mark, so its start and its extension stay readable.
void SetRunAfterText(HWND dialog, const char* name) {
  HWND box = GetDlgItem(dialog, IDC_MAIN_RUN_AFTER);
  RECT r;
  GetClientRect(box, &r);
  int room = r.right - GetSystemMetrics(SM_CXMENUCHECK) - 6;
  HDC dc = GetDC(box);
  HGDIOBJ oldFont = SelectObject(dc, (HGDIOBJ)SendMessageA(box, WM_GETFONT, 0, 0));
  char shown[kPathSize], text[kPathSize];
  int n = lstrlenA(name);
  for (int cut = 0;; cut++) {
    // The first half and the last half of what is kept; nothing cut: the name itself.
    int head = (n - cut + 1) / 2, tail = (n - cut) / 2;
    memcpy(shown, name, (size_t)head);
    char* p = shown + head;
    if (cut) memcpy(p, "...", 3), p += 3;
    memcpy(p, name + n - tail, (size_t)tail + 1);
    FormatText(text, sizeof text, LangText(kLangRunAfterOption), shown);
    RECT need = {0, 0, 0, 0};
    DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE);
    if (need.right <= room || cut == n) break;
  }
  SelectObject(dc, oldFont);
  ReleaseDC(box, dc);
  SetWindowTextA(box, text);
}

void ExtractionStarted() {
  // Cancel stays usable, and the run-after box (it is read when the extraction is done). The
  // folder is taken: changing it now would change nothing.
  static const int kLocked[] = {IDOK,          IDC_MAIN_ABOUT,  IDC_MAIN_HELP,
                                IDC_MAIN_OVERWRITE, IDC_MAIN_FOLDER, IDC_MAIN_BROWSE};
  for (int id : kLocked) EnableWindow(GetDlgItem(gDialog, id), FALSE);
  ShowWindow(GetDlgItem(gDialog, IDC_MAIN_PROGRESS), SW_SHOW);
}

int RunStillTicked() {
  if (IsDlgButtonChecked(gDialog, IDC_MAIN_RUN_AFTER) != BST_CHECKED) return 0;
  EnableWindow(GetDlgItem(gDialog, IDC_MAIN_RUN_AFTER), FALSE);
  return 1;
}

void OnExtract() {
  static const ExtractHooks kHooks = {ExtractionStarted, RunStillTicked};
  char folder[kPathSize];
  GetDlgItemTextA(gDialog, IDC_MAIN_FOLDER, folder, sizeof folder);
  gExtracting = true;
  ExtractFromDialog(folder, IsDlgButtonChecked(gDialog, IDC_MAIN_OVERWRITE) == BST_CHECKED, 0,
                    (intptr_t)gDialog, &kHooks);
  gExtracting = false;
}

void OpenDialog(HWND dialog) {
  gDialog = dialog;
  gShell.mainWindow = (intptr_t)dialog;
  SetDialogTexts(dialog, kMainTexts, sizeof kMainTexts / sizeof kMainTexts[0]);
  CentreWindow(dialog, nullptr);
  char text[kPathSize], name[kPathSize];
  FileNamePart(gShell.modulePath, name);
  FormatText(text, sizeof text, LangText(kLangMainTitle), name);
  SetWindowTextA(dialog, text);
  AttachProgressBar(GetDlgItem(dialog, IDC_MAIN_PROGRESS));
  if (gSettings.TargetFolder[0]) SetDlgItemTextA(dialog, IDC_MAIN_FOLDER, gSettings.TargetFolder);
  if (gSettings.RunAfter[0]) {
    FileNamePart(gSettings.RunAfter, name);
    SetRunAfterText(dialog, name);
    CheckDlgButton(dialog, IDC_MAIN_RUN_AFTER, BST_CHECKED);
  } else {
    ShowWindow(GetDlgItem(dialog, IDC_MAIN_RUN_AFTER), SW_HIDE);
  }
  if ((int32_t)gSettings.OfferOverwrite > 0) CheckDlgButton(dialog, IDC_MAIN_OVERWRITE, BST_CHECKED);
  else ShowWindow(GetDlgItem(dialog, IDC_MAIN_OVERWRITE), SW_HIDE);
  SendMessageA(dialog, WM_SETICON, ICON_BIG,
               (LPARAM)LoadIconA((HINSTANCE)gShell.instance, MAKEINTRESOURCEA(IDI_APP)));
  if (gShell.hasStartPrompt) PostMessageA(dialog, WM_ORX_START_PROMPT, 0, 0);
  else if (gShell.earlyArchiveCheck) PostMessageA(dialog, WM_ORX_ARCHIVE_CHECK, 0, 0);
}

void PostCancel(HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }

void OnCommand(HWND dialog, int id) {
  switch (id) {
    case IDOK:
      OnExtract();
      EndDialog(dialog, IDOK);  // whatever the outcome: the result code tells it
      break;
    case IDCANCEL:
      // During an extraction the callbacks see the request and stop the reader (2926); the
      // dialog ends when the Extract handler returns.
      gShell.cancelRequested = 1;
      if (!gExtracting) EndDialog(dialog, IDCANCEL);
      break;
    case IDC_MAIN_ABOUT: {
      char joined[1100];
      const char* text = LangText(kLangAboutText);
      if (gSettings.AboutText[0]) {
        FormatText(joined, sizeof joined, "%s\n\n%s", gSettings.AboutText, text);
        text = joined;
      }
      MessageBoxA(dialog, text, LangText(kLangInformation), MB_OK | MB_ICONINFORMATION);
      break;
    }
    case IDC_MAIN_HELP:
      MessageBoxA(dialog, LangText(kLangHelpText), LangText(kLangHelpTitle),
                  MB_OK | MB_ICONINFORMATION);
      break;
    case IDC_MAIN_BROWSE:
      BrowseForTarget(dialog);
      break;
  }
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      OpenDialog(dialog);
      return TRUE;  // the system sets the default focus
    case WM_ORX_START_PROMPT:
      if (!ShowStartPrompt()) PostCancel(dialog);  // ends the run as Cancel would, exit code 0
      else if (gShell.earlyArchiveCheck) PostMessageA(dialog, WM_ORX_ARCHIVE_CHECK, 0, 0);
      return TRUE;
    case WM_ORX_ARCHIVE_CHECK: {
      uint32_t r = CheckArchive();
      if (r) {
        gShell.resultCode = r;
        PostCancel(dialog);
      }
      return TRUE;
    }
    case WM_COMMAND:
      OnCommand(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void UiRunMainDialog() {
  DialogBoxParamA((HINSTANCE)gShell.instance, "MAINWIN", nullptr, MainDialogProc, 0);
  gShell.mainWindow = 0;
}
