// The shell's side of the archive reader: checking and extracting the program's own archive,
// starting the program that runs afterwards, and turning the run's result into a message and an
// exit code.
#pragma once

#include <stdint.h>

// Extracts every entry into folder. Unless this run has already shown a valid signature or had
// a failed one accepted, the signature is checked first, on the same opening (an unattended
// run's only check): a signed archive that fails it is refused before anything is written.
uint32_t ExtractAll(const char* folder);
// The archive check of the dialog: the header scan and the signature check. Shows a valid
// signature; after a failed check of a signed archive asks whether to open it anyway (a stub
// built to require a signature refuses instead, as it refuses an unsigned archive). 0 to go
// on, else the code that ends the run.
uint32_t CheckArchive();
void RunAfterProgram(const char* folder, intptr_t owner);
int ShowRunError();
// The Extract button's work, shared by the front ends: check the archive, take the folder (the
// program's own when empty), the overwrite option (when offered), extract, and start the
// run-after program when it is ticked and everything went well.
// A front end with live controls passes hooks: started() runs once the archive check has
// passed and the options are taken, just before extraction (the dialog disables its buttons
// and shows its progress bar); runTicked() replaces runTicked and is asked only after a
// successful extraction with a run-after program (the check box may change meanwhile).
struct ExtractHooks {
  void (*started)();
  int (*runTicked)();
};
void ExtractFromDialog(const char* folderText, int overwriteTicked, int runTicked, intptr_t owner,
                       const ExtractHooks* hooks = nullptr);
// The unattended run: extract into the target folder, then start the run-after program.
int RunUnattended();
// What the end of a dialog run reports; returns the exit code.
int ReportDialogResult();
