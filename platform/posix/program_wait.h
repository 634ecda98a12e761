// Linux only: whether OpenProgram waits for the program it starts. By default it does not (the
// self-extractor ends while the program runs, as on Windows); the Linux stub's unattended runs
// wait, so that the program's exit status can become the stub's.
#pragma once

void SetWaitForStartedProgram(bool wait);
// The exit status of the program the last waiting OpenProgram started (128 + the signal number
// when a signal ended it), or -1 when none was waited for.
int StartedProgramExitStatus();
