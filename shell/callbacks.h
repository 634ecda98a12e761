// The shell's answers to the archive reader: progress, passwords, replace confirmation, next
// volume. Every callback first looks at cancel requested, so a Cancel pressed anywhere stops the
// reader at its next call.
#pragma once

#include "archive/archive_reader.h"

// The one archive reader of the process.
extern ArchiveReader gReader;

// Fills the callback table with the shell's functions and hands it to the reader.
void InstallCallbacks();
void PumpMessages();
