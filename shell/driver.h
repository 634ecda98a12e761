// The shell's side of the archive reader: checking and extracting the program's own archive,
// starting the program that runs afterwards, and turning the run's result into a message and an
// exit code.
#pragma once

#include <stdint.h>

uint32_t ExtractAll(const char* folder);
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
