// --list and --check of the Linux stub: the program's own archive listed or tested from the
// command line. Each returns the exit code; an error has been shown as a message.
#pragma once

int ListOwnArchive();
int CheckOwnArchive(bool quiet);
