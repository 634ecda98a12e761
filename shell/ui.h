// The seam between the shell and its front end: the Windows dialogs, or the terminal of the
// Linux build. The shell's logic (callbacks, driver, results) calls only these; each front end
// implements all of them. Texts come from the language table.
#pragma once

#include <stdint.h>

// The interactive run: the main dialog (or its text form) from opening to its end, extraction
// and run-after included. Returns when the dialog has ended; the outcome is in gShell.
void UiRunMainDialog();
// Password prompts: 1 with the answer in gShell.entryPasswordAnswer / headerPasswordAnswer
// (at most 271 characters), 0 for Cancel.
int UiAskEntryPassword();
int UiAskHeaderPassword();
// The confirm-replace prompt for gShell.existingFile and gShell.archivedFile. Returns the
// closing button: 1 replace, 7 no (skip), 2 cancel, 1030 replace all.
int UiConfirmReplace(const char* existingPath);
// The new-disk prompt with gShell.newVolumeMessage; 1 with the answer in gShell.newVolumePath,
// 2 for Cancel.
int UiAskNewDisk();
// Shows gShell.signatureText and waits until the user has seen it.
void UiShowSignature();
// The question after a failed signature check of a signed archive (string 33, captioned with
// string 53): 1 when the user wants it opened anyway, 0 for No or when nobody can answer.
int UiAskOpenAltered();
// Progress of the current entry (gShell.currentFileName).
void UiShowProgress(uint32_t percent);
// A line about one entry or the target folder (why it was skipped or refused), in English. The
// terminal shows it on standard error; the Windows dialogs only count it.
void UiShowNotice(const char* text);
// Handles the waiting input of the front end (window messages), so Cancel can arrive.
void UiPumpMessages();

constexpr int kIdReplaceAll = 1030;
