// The seam between the shell and its front end: the Windows dialogs, or the terminal of the
// Linux build. The shell's logic (callbacks, the own-archive run, results) calls only these;
// each front end implements all of them. Texts come from the language table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

// The interactive run: the main dialog (or its text form) from opening to its end, extraction
// and run-after included. Returns when the dialog has ended; the outcome is in gShell.
void UiRunMainDialog();
// Password prompts naming the file (the entry's or the archive's name, without its folder):
// 1 with the answer in answer (kPathSize bytes, at most 271 characters), 0 for Cancel.
int UiAskEntryPassword(const char* fileName, char* answer);
int UiAskHeaderPassword(const char* archiveName, char* answer);
// The confirm-replace prompt for the file in the way (existing, with its real path) and the
// entry that would replace it (archived). Returns the closing button: 1 replace, 7 no (skip),
// 2 cancel, 1030 replace all.
int UiConfirmReplace(const FindRecord& existing, const FindRecord& archived);
// The new-disk prompt with message (which volume is missing and where it was looked for) and
// the folder to look in next (kPathSize bytes), which the user may change: 1 with the answer in
// folder, 2 for Cancel.
int UiAskNewDisk(const char* message, char* folder);
// Shows the signature report text (at most kSignatureTextSize bytes with its NUL) and waits
// until the user has seen it.
constexpr size_t kSignatureTextSize = 2048;
void UiShowSignature(const char* text);
// The question after a failed signature check of a signed archive (kLangSignatureBroken,
// captioned with kLangSignatureTitle): 1 when the user wants it opened anyway, 0 for No or when
// nobody can answer.
int UiAskOpenAltered();
// Progress of the whole run, naming the current entry (fileName, without its folder; "" while
// no entry has started, when the signature check reads the program's own file).
void UiShowProgress(const char* fileName, uint32_t percent);
// A line about one entry or the target folder (why it was skipped or refused), in English. The
// terminal shows it on standard error; the Windows dialogs only count it.
void UiShowNotice(const char* text);
// Handles the waiting input of the front end (window messages), so Cancel can arrive.
void UiPumpMessages();

constexpr int kIdReplaceAll = 1030;
