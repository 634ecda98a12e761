// Process-wide state of the self-extractor shell: set up by start-up, read and written by the
// own-archive run (own_archive.h), the dialogs and the callbacks for the rest of the run.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "shell/sfx_settings.h"

struct ShellState {
  char modulePath[kPathSize - 1];  // the program's own file
  intptr_t instance;
  intptr_t mainWindow;
  uint32_t resultCode;
  int32_t filesStarted;
  uint32_t namesChanged;  // output names the reader made safe: the warnings of the run
  int32_t warnings;       // entries skipped with a warning (a name that names nothing)
  uint32_t cancelRequested;
  uint32_t overwriteAll;
  uint32_t hasStartPrompt;
  uint32_t earlyArchiveCheck;   // program file at most 16 MiB: check the archive at once
  uint32_t archiveCheckDone;
  uint32_t headerPasswordKnown;
  uint32_t signatureRefused;    // the archive check refused a failed or missing signature
  uint32_t endQuietly;          // the run ends with its exit code alone: nobody to tell
  char runArguments[kPathSize];
  char currentFileName[kPathSize];
  // Progress of the whole run: the bytes the reader announced (summed over the volumes) and
  // the bytes written so far. Zero total: the reader's own percentage of its current work.
  uint64_t totalBytes;
  uint64_t doneBytes;
  // The answers of the password prompts, wiped at the end of the run; the archive directory's
  // password is asked for once and then given again to every later request.
  char entryPasswordAnswer[kPathSize];
  char headerPasswordAnswer[kPathSize];
};

extern ShellState gShell;
extern SfxSettings gSettings;

// Wipes the password answers (process exit, or when they are no longer needed).
void WipeShellSecrets();
