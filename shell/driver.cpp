#include "shell/driver.h"

#include <string.h>

#include "archive/path_utils.h"
#include "archive/result_codes.h"
#include "shell/callbacks.h"
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/ui.h"

namespace {

// The common end of an archive job, after success as well as failure: it frees the mask list,
// closes the archive and hands r back unchanged, so ExtractAll can pass a result of 0 through it.
uint32_t Fail(uint32_t r, ItemList* masks) {
  if (masks) gReader.DestroyList(masks);
  gReader.CloseArchive();
  return r;
}

// Opens the program's own archive with the shell's callbacks and a list holding one mask. The
// result code is 0 with the list, or the failure, after which the archive is closed again.
uint32_t OpenWithMask(const char* mask, ItemList** masks) {
  *masks = nullptr;
  InstallCallbacks();
  gReader.OpenArchive(gShell.modulePath);
  uint32_t r = gReader.GetError();
  if (r) return Fail(r, nullptr);
  InstallCallbacks();
  *masks = gReader.CreateList(0);
  if (!*masks) return Fail(kErrorMemory, nullptr);
  gReader.AddMask(*masks, mask);
  if ((r = gReader.GetError()) != 0) {
    // The list is destroyed here, so the caller's pointer is cleared and must not be used after a
    // nonzero result.
    Fail(r, *masks);
    *masks = nullptr;
  }
  return r;
}

}  // namespace

uint32_t ExtractAll(const char* folder) {
  ExtractOptions options;
  memset(&options, 0, sizeof options);
  options.size = sizeof options;
  options.KeepPaths = 1;
  options.IgnoreSignatureFailure = 1;
  CopyText(options.TargetDir, folder, sizeof options.TargetDir);
  RemoveTrailingBackslash(options.TargetDir);

  ItemList* masks;
  uint32_t r = OpenWithMask("*.*", &masks);
  if (r) return r;
  gReader.SetOptions(kOptionsExtract, &options);
  gReader.Extract(masks, nullptr, nullptr);
  // Taken before Fail closes the archive, so the code returned is that of the extraction.
  r = gReader.GetError();
  return Fail(r, masks);
}

uint32_t CheckArchive() {
  // The dialog may check early and ExtractFromDialog checks again; the flag spares the second pass
  // and a second signature window. It is set only after a valid signature, so other archives are
  // read again on each call.
  if (gShell.archiveCheckDone == 1) return 0;
  ItemList* masks;
  uint32_t r = OpenWithMask("/", &masks);  // "/" matches no entry: only archive-wide work runs
  if (r) return r;
  ItemList* entries = gReader.CreateList(1);
  ArchiveInfo info;
  memset(&info, 0, sizeof info);
  gReader.GetArchiveInfo(masks, nullptr, nullptr, entries, &info);
  gShell.resultCode = gReader.GetError();
  if (entries) gReader.DestroyList(entries);
  Fail(0, masks);
  if (!info.signature.valid) return 0;

  uint64_t local = 0;
  UtcFileTimeToLocal(info.signature.signedAt, &local);
  char date[271], time[271], program[kPathSize];
  FormatLongDate(local, date, sizeof date);
  FormatTimeOfDay(local, 1, time, sizeof time);
  FileNamePart(gShell.modulePath, program);
  FormatText(gShell.signatureText, sizeof gShell.signatureText, LangText(34), program, date, time,
             info.signature.signer);
  if (gSettings.Unattended == 0) UiShowSignature();
  gShell.headerPasswordKnown = 1;
  gShell.archiveCheckDone = 1;
  return 0;
}

void RunAfterProgram(const char* folder, intptr_t owner) {
  // Stays empty if the current folder cannot be read, and then nothing is restored at the end.
  char saved[271] = {0};
  GetCurrentFolder(saved, sizeof saved);
  SetCurrentFolder(folder);
  char path[kPathSize];
  CopyText(path, folder, sizeof path);
  AddTrailingBackslash(path);
  AppendText(path, gSettings.RunAfter, sizeof path);
  // As with ShellExecute, values up to 32 mean that the program did not start. The code stored
  // here is what the callers report after a successful extraction.
  if (OpenProgram(owner, path, gShell.runArguments) <= 32) gShell.resultCode = kErrorRunAfter;
  if (saved[0]) SetCurrentFolder(saved);
}

int ShowRunError() {
  uint32_t code = gShell.resultCode;
  uint32_t index = ResultMessageIndex(code);
  char text[1100];
  char name[kPathSize];
  // Texts 43 and 44 are formats that need a file name, and 44 the code as well; the other texts
  // are copied without formatting.
  if (index == 43) {
    FileNamePart(gSettings.RunAfter, name);
    FormatText(text, sizeof text, LangText(43), name);
  } else if (index == 44) {
    FileNamePart(gShell.modulePath, name);
    FormatText(text, sizeof text, LangText(44), (unsigned)code, name);
  } else {
    CopyText(text, LangText((int)index), sizeof text);
  }
  ShowMessageBox(0, text, nullptr, kBoxOk);
  return ExitCodeFor(code);
}

void ExtractFromDialog(const char* folderText, int overwriteTicked, int runTicked, intptr_t owner,
                       const ExtractHooks* hooks) {
  uint32_t r = CheckArchive();
  gShell.resultCode = r;
  if (r) return;
  char folder[kPathSize];
  CopyText(folder, folderText, 272);
  if (!folder[0]) DirectoryPart(gShell.modulePath, folder);
  CopyText(gSettings.TargetFolder, folder, sizeof gSettings.TargetFolder);
  // When the option is not offered, overwriteAll keeps the value that start-up gave it.
  if ((int32_t)gSettings.OfferOverwrite > 0) gShell.overwriteAll = overwriteTicked ? 1 : 0;
  if (hooks) hooks->started();
  r = ExtractAll(folder);
  gShell.resultCode = r;
  // The tests run from left to right, so the hook is asked only once the extraction has succeeded
  // and there is a program to run.
  if (gSettings.RunAfter[0] && gShell.resultCode == 0 && (hooks ? hooks->runTicked() : runTicked))
    RunAfterProgram(folder, owner);
}

int RunUnattended() {
  uint32_t r = ExtractAll(gSettings.TargetFolder);
  gShell.resultCode = r;
  if (r) return ExitCodeFor(r);
  if (!gSettings.RunAfter[0]) return 0;
  char folder[kPathSize];
  CopyText(folder, gSettings.TargetFolder, sizeof folder);
  RemoveTrailingBackslash(folder);
  RunAfterProgram(folder, 0);
  // resultCode was 0 before RunAfterProgram, so a nonzero value here means that the program could
  // not be started.
  return gShell.resultCode ? ExitCodeFor(kErrorRunAfter) : 0;
}

int ReportDialogResult() {
  if (gShell.resultCode) return ShowRunError();
  if (!gSettings.RunAfter[0] && gShell.filesStarted >= 1) {
    char program[kPathSize];
    char text[1100];
    FileNamePart(gShell.modulePath, program);
    int n = FormatText(text, sizeof text, LangText(13), program, (unsigned long)gShell.filesStarted);
    // Names that had to be changed to be written (device names, refused characters) are the
    // run's warnings: the count follows, in string 46.
    if (gShell.namesChanged && n >= 0 && (size_t)n + 2 < sizeof text) {
      CopyText(text + n, "\n\n", sizeof text - (size_t)n);
      FormatText(text + n + 2, (int)(sizeof text - (size_t)n - 2), LangText(46),
                 (unsigned long)gShell.filesStarted, 0ul, (unsigned long)gShell.namesChanged);
    }
    ShowMessageBox(0, text, LangText(50), kBoxIconInformation);
  }
  return 0;
}
