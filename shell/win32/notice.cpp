// Notices about skipped or refused entries: the Windows dialogs have no place for a line of text
// per entry; a refused entry ends the run with its error message, and skipped ones are counted.
#include "shell/ui.h"

void UiShowNotice(const char*) {}
