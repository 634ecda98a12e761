#include "shell/callbacks.h"

#include <string.h>

#include "archive/path_utils.h"
#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/ui.h"

ArchiveReader gReader;

namespace {

int GoOn(uint32_t, uint32_t) { return gShell.cancelRequested ? 0 : 1; }

// An extraction or a test announces the entries' bytes before its first entry (again for each
// later volume, with that volume's entries); the progress then shows the whole run's share.
// The signature check reports its own percentage of the bytes it hashes.
int OnTotal(uint32_t, uint32_t low, uint32_t high, uint32_t kind) {
  if (kind == kTotalSignature) {
    gShell.totalBytes = gShell.doneBytes = 0;
  } else {
    gShell.totalBytes += low | (uint64_t)high << 32;
  }
  return 1;
}

// Shows the run's percentage with the current entry's name (the entry's own percentage while
// no total is known). Both counts are scaled down until the total fits in 24 bits, so the
// percentage is one 32-bit division (the 32-bit stub has no 64-bit division of its own worth
// its code here). One copy for both callers (inlined into both, it cost the Windows stub 45
// bytes more).
__attribute__((noinline)) void ShowRunProgress(uint32_t entryPercent) {
  uint64_t total = gShell.totalBytes, done = gShell.doneBytes;
  uint32_t percent = entryPercent;
  if (total) {
    if (done > total) done = total;
    while (total >> 24) total >>= 1, done >>= 1;
    percent = (uint32_t)done * 100 / (uint32_t)total;
  }
  UiShowProgress(gShell.currentFileName, percent);
}

int OnFileStart(uint32_t, const char* name, const char*) {
  if (gShell.cancelRequested) return 0;
  gShell.filesStarted++;
  gShell.namesChanged = gReader.state.namesChanged;  // the output path is built by now
  FileNamePart(name, gShell.currentFileName);
  // The name shows at once, also for a file without data (not in a run without progress).
  if (gReader.state.callbacks.OnProgress.fn) ShowRunProgress(0);
  return 1;
}

// The file name a password prompt shows, without its folder.
char gPromptName[kPathSize];

int AskEntryPassword(uint32_t, const char*, char* buffer, const char* fileName) {
  if (gShell.cancelRequested) return 0;
  gShell.entryPasswordAnswer[0] = 0;
  FileNamePart(fileName, gPromptName);
  if (!UiAskEntryPassword(gPromptName, gShell.entryPasswordAnswer)) return 0;
  CopyText(buffer, gShell.entryPasswordAnswer, kPathSize);
  return 1;
}

int AskHeaderPassword(uint32_t, const char*, char* buffer, const char* archiveName) {
  if (gShell.cancelRequested) return 0;
  if (gShell.headerPasswordKnown == 1) {
    CopyText(buffer, gShell.headerPasswordAnswer, kPathSize);
    return 1;
  }
  FileNamePart(archiveName, gPromptName);
  gShell.headerPasswordAnswer[0] = 0;
  if (!UiAskHeaderPassword(gPromptName, gShell.headerPasswordAnswer)) return 0;
  CopyText(buffer, gShell.headerPasswordAnswer, kPathSize);
  return 1;
}

int OnProgress(uint32_t, uint32_t percent, uint32_t step) {
  if (gShell.cancelRequested) return 0;
  gShell.doneBytes += step;
  PumpMessages();
  ShowRunProgress(percent);
  PumpMessages();
  return gShell.cancelRequested ? 0 : 1;
}

// The reader passes the record of the file at the real output path; the prompt describes that
// file (also for entries in subfolders).
int AskOverwrite(uint32_t, FindRecord* existing, const FindRecord* entry) {
  if (gShell.cancelRequested) return kOverwriteCancel;
  if (gShell.overwriteAll == 1) return kOverwriteReplace;
  int button = UiConfirmReplace(*existing, *entry);
  switch (button) {
    case kIdOk: return kOverwriteReplace;
    case kIdNo: return kOverwriteSkip;
    case kIdCancel: return kOverwriteCancel;
    case kIdReplaceAll: gShell.overwriteAll = 1; return kOverwriteReplace;
    default: return button;
  }
}

// The prompt is given the missing volume's folder and answers in the reader's buffer, which
// the reader throws away when the user cancels.
int AskNextVolume(uint32_t, char* path, uint32_t, uint32_t volume, uint32_t) {
  if (gShell.cancelRequested) return 0;
  PumpMessages();
  char old[kPathSize], message[2048];
  char* answer = path;
  DirectoryPart(path, answer);
  CopyText(old, answer, sizeof old);
  FormatText(message, sizeof message, LangText(kLangInsertDisk), (unsigned)volume, old);
  PumpMessages();
  if (UiAskNewDisk(message, answer) == kIdCancel) return 0;
  answer[kPathSize - 1] = 0;
  bool same = strlen(answer) == strlen(old);
  for (size_t i = 0; same && answer[i]; i++)
    same = CharUpper1252(answer[i]) == CharUpper1252(old[i]);
  if (!same) {
    size_t n = strlen(answer);
    if (n == 0) CopyText(answer, old, kPathSize);
    else if (n == 1) AppendText(answer, ":\\", kPathSize);  // A -> A:\.
    else if (n == 2) AppendText(answer, "\\", kPathSize);   // A: -> A:\.
    PumpMessages();
  }
  return 1;
}

void OnNotice(uint32_t, uint32_t kind, const char* path) {
  const char* format = "%s: a folder of this entry's path is a link, which is not followed";
  if (kind == kNoticeNoName) {
    gShell.warnings++;
    format = "warning: an entry whose name names no file (\"\", \".\" or \"..\") was skipped%s";
  } else if (kind == kNoticePathTooLong) {
    format = "%s...: the name or the path is too long, the entry is not extracted";
  } else if (kind == kNoticeSharedTarget) {
    format = "%s belongs to another user in a folder all users may write to: nothing is "
             "extracted there";
  }
  char shown[200], text[400];
  CopyText(shown, kind == kNoticeNoName ? "" : path, sizeof shown);
  FormatText(text, sizeof text, format, shown);
  UiShowNotice(text);
}

int OnFileDone(uint32_t, const char*, const char*, uint32_t, uint32_t, uint32_t, uint32_t,
               uint32_t, uint32_t) {
  return gShell.cancelRequested ? 0 : 1;
}

}  // namespace

void PumpMessages() { UiPumpMessages(); }

void InstallCallbacks() {
  UiCallbacks table;
  memset(&table, 0, sizeof table);
  table.OnTotal.fn = OnTotal;
  table.Slot1.fn = GoOn;
  table.OnFileStart.fn = OnFileStart;
  table.Slot3.fn = GoOn;
  table.AskEntryPassword.fn = AskEntryPassword;
  table.AskHeaderPassword.fn = AskHeaderPassword;
  table.OnProgress.fn = OnProgress;
  table.AskOverwrite.fn = AskOverwrite;
  table.AskNextVolume.fn = AskNextVolume;
  table.OnFileDone.fn = OnFileDone;
  table.OnNotice.fn = OnNotice;
  gReader.SetCallbacks(&table);
}
