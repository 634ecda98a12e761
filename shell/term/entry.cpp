// Process entry of the Linux stub. Like the Windows one it reads no command line: everything the
// run needs is in the payload appended to the program's own file.
#include "shell/program.h"

int main() { return RunProgram(0); }
