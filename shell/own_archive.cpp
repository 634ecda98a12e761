#include "shell/own_archive.h"

#include <string.h>

#include "archive/path_utils.h"
#include "archive/result_messages.h"
#include "shell/callbacks.h"
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/stub_marker.h"
#include "shell/ui.h"

namespace {

// A stub built with ORX_REQUIRE_SIGNATURE opens only archives validly signed under its root
// key: without that, removing both the signed flag and the block would be a way around the
// publisher's signature. Its marker says so (shell/stub_marker.h), for the builder too.

// Ends a use of the archive, failed or not: destroys masks (when given), closes the archive
// and returns r.
uint32_t CloseArchiveWith(uint32_t r, ItemList* masks) {
  if (masks) gReader.DestroyList(masks);
  gReader.CloseArchive();
  return r;
}

// Opens the program's own archive with the shell's callbacks. The result code is 0, or the
// failure, after which the archive is closed again.
uint32_t OpenOwnArchive() {
  InstallCallbacks();
  gReader.OpenArchive(gShell.modulePath);
  uint32_t r = gReader.GetError();
  if (r) return CloseArchiveWith(r, nullptr);
  InstallCallbacks();
  return 0;
}

// Opens the program's own archive and makes a list holding one mask. The result code is 0 with
// the list, or the failure, after which the archive is closed again.
uint32_t OpenWithMask(const char* mask, ItemList** masks) {
  *masks = nullptr;
  uint32_t r = OpenOwnArchive();
  if (r) return r;
  *masks = gReader.CreateList(kListMasks);
  if (!*masks) return CloseArchiveWith(kErrorMemory, nullptr);
  gReader.AddMask(*masks, mask);
  if ((r = gReader.GetError()) != 0) {
    CloseArchiveWith(r, *masks);
    *masks = nullptr;
  }
  return r;
}

// Lists the open archive with the mask "/", which matches no entry, so that only the
// archive-wide work runs: the header scan and the signature check. Returns the reader's error
// code; info holds the signature. isSigned tells whether the archive claims a signature.
uint32_t ListNothing(ArchiveInfo* info, int* isSigned) {
  memset(info, 0, sizeof *info);
  ItemList* none = gReader.CreateList(kListMasks);
  ItemList* entries = gReader.CreateList(kListEntries);
  if (!none || !entries) gReader.state.errorCode = kErrorMemory;
  else if (gReader.AddMask(none, "/") == 0)
    gReader.GetArchiveInfo(none, nullptr, nullptr, entries, info);
  gReader.DestroyList(none);
  gReader.DestroyList(entries);
  *isSigned = gReader.state.isSigned != 0;
  return gReader.GetError();
}

// What the outcome of the signature check means for the run: 0 to go on, else the code that
// ends it. A signed archive whose check failed in any way (altered, malformed or stripped
// block, foreign certificate, or a scan that never reached the block) is opened only when the
// user, asked, wants it anyway; an unattended run cannot ask and refuses it. A stub that
// requires a signature asks nothing and refuses every archive without a valid one. A cancel
// during the check stays a cancel.
uint32_t JudgeSignature(const ArchiveInfo& info, int isSigned, uint32_t error) {
  if (info.signature.valid) return 0;
  uint32_t failed;
  if (isSigned) failed = error ? error : kErrorSignatureAltered;
  else if (StubOpensOnlySigned()) failed = kErrorSignatureAltered;
  else return 0;
  if (error == kErrorCancelled) return kErrorCancelled;
  if (StubOpensOnlySigned() || gSettings.Unattended != 0 || !UiAskOpenAltered()) {
    gShell.signatureRefused = 1;
    return failed;
  }
  gShell.archiveCheckDone = 1;  // the answer holds for the rest of the run
  return 0;
}

}  // namespace

uint32_t ExtractAll(const char* folder) {
  // IgnoreSignatureFailure stays 0: the signature is judged here, before anything is written.
  ExtractOptions options;
  memset(&options, 0, sizeof options);
  options.size = sizeof options;
  options.KeepPaths = 1;
  CopyText(options.TargetDir, folder, sizeof options.TargetDir);
  RemoveTrailingBackslash(options.TargetDir);

  ItemList* masks;
  uint32_t r = OpenWithMask("*.*", &masks);
  if (r) return r;
  if (gShell.archiveCheckDone != 1) {
    // No valid signature shown and none accepted in this run (an unattended run never checks
    // before): check on this opening, so that a header password is asked once.
    ArchiveInfo info;
    int isSigned = 0;
    uint32_t listed = ListNothing(&info, &isSigned);
    uint32_t refused = JudgeSignature(info, isSigned, listed);
    if (refused) return CloseArchiveWith(refused, masks);
    // Any other trouble of the scan is met again, where it lies, by the extraction.
    gReader.state.errorCode = 0;
  }
  gReader.SetOptions(kOptionsExtract, &options);
  gShell.totalBytes = gShell.doneBytes = 0;  // the extraction announces its own total
  gReader.Extract(masks, nullptr, nullptr);
  r = gReader.GetError();
  return CloseArchiveWith(r, masks);
}

uint32_t CheckArchive() {
  if (gShell.archiveCheckDone == 1) return 0;
  uint32_t r = OpenOwnArchive();
  if (r) return r;
  ArchiveInfo info;
  int isSigned = 0;
  r = ListNothing(&info, &isSigned);
  // Kept even when the run goes on: a Cancel before extracting reports it.
  gShell.resultCode = r;
  CloseArchiveWith(0, nullptr);
  uint32_t refused = JudgeSignature(info, isSigned, r);
  if (refused) return refused;
  if (!info.signature.valid) return 0;

  uint64_t local = 0;
  UtcFileTimeToLocal(info.signature.signedAt, &local);
  char date[271], time[271], program[kPathSize], report[kSignatureTextSize];
  FormatLongDate(local, date, sizeof date);
  FormatTimeOfDay(local, 1, time, sizeof time);
  FileNamePart(gShell.modulePath, program);
  FormatText(report, sizeof report, LangText(kLangSignatureValid), program, date, time,
             info.signature.signer);
  if (gSettings.Unattended == 0) UiShowSignature(report);
  gShell.headerPasswordKnown = 1;
  gShell.archiveCheckDone = 1;
  return 0;
}

void RunAfterProgram(const char* folder, intptr_t owner) {
  char saved[kPathSize - 1] = {0};
  GetCurrentFolder(saved, sizeof saved);
  SetCurrentFolder(folder);
  char path[kPathSize];
  CopyText(path, folder, sizeof path);
  AddTrailingBackslash(path);
  AppendText(path, gSettings.RunAfter, sizeof path);
  if (OpenProgram(owner, path, gShell.runArguments) <= 32) gShell.resultCode = kErrorRunAfter;
  if (saved[0]) SetCurrentFolder(saved);
}

int ShowRunError() {
  uint32_t code = gShell.resultCode;
  uint32_t index = ResultMessageIndex(code);
  char text[1100];
  char name[kPathSize];
  if (index == kLangRunAfterFailed) {
    FileNamePart(gSettings.RunAfter, name);
    FormatText(text, sizeof text, LangText(kLangRunAfterFailed), name);
  } else if (index == kLangOtherError) {
    FileNamePart(gShell.modulePath, name);
    FormatText(text, sizeof text, LangText(kLangOtherError), (unsigned)code, name);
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
  CopyText(folder, folderText, sizeof folder);
  if (!folder[0]) DirectoryPart(gShell.modulePath, folder);
  CopyText(gSettings.TargetFolder, folder, sizeof gSettings.TargetFolder);
  if ((int32_t)gSettings.OfferOverwrite > 0) gShell.overwriteAll = overwriteTicked ? 1 : 0;
  if (hooks) hooks->started();
  r = ExtractAll(folder);
  gShell.resultCode = r;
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
  return gShell.resultCode ? ExitCodeFor(kErrorRunAfter) : 0;
}

int ReportDialogResult() {
  if (gShell.endQuietly) return ExitCodeFor(gShell.resultCode);
  if (gShell.resultCode) return ShowRunError();
  if (!gSettings.RunAfter[0] && gShell.filesStarted >= 1) {
    char program[kPathSize];
    char text[1100];
    FileNamePart(gShell.modulePath, program);
    int n = FormatText(text, sizeof text, LangText(kLangEntriesDone), program,
                       (unsigned long)gShell.filesStarted);
    // Names that had to be changed to be written (device names, refused characters) are the
    // run's warnings: the count follows, in kLangSummary.
    // Entries skipped because their names name nothing are warnings too.
    uint32_t warnings = gShell.namesChanged + (uint32_t)gShell.warnings;
    if (warnings && n >= 0 && (size_t)n + 2 < sizeof text) {
      CopyText(text + n, "\n\n", sizeof text - (size_t)n);
      FormatText(text + n + 2, (int)(sizeof text - (size_t)n - 2), LangText(kLangSummary),
                 (unsigned long)gShell.filesStarted, 0ul, (unsigned long)warnings);
    }
    ShowMessageBox(0, text, LangText(kLangInformation), kBoxIconInformation);
  }
  return 0;
}
