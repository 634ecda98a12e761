#include "shell/term/command_line.h"

#include <stdio.h>
#include <string.h>

int ParseStubSwitches(int argc, char** argv, StubSwitches* s, const char** error,
                      const char** offending) {
  memset(s, 0, sizeof *s);
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    *offending = a;
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) s->help = true;
    else if (!strcmp(a, "--list")) s->list = true;
    else if (!strcmp(a, "--check")) s->check = true;
    else if (!strcmp(a, "--unattended") || !strcmp(a, "--quiet") || !strcmp(a, "-q"))
      s->unattended = true;
    else if (!strcmp(a, "--noexec")) s->noExec = true;
    else if (!strcmp(a, "--target")) {
      if (i + 1 >= argc || !argv[i + 1][0]) {
        *error = "needs a folder";
        return 0;
      }
      s->target = argv[++i];
    } else if (!strncmp(a, "--target=", 9) && a[9]) {
      s->target = a + 9;
    } else {
      *error = "is not a switch of this program";
      return 0;
    }
  }
  if (s->list && s->check) {
    *error = "goes with --list or --check, not both";
    *offending = "--check";
    return 0;
  }
  return 1;
}

void PrintStubUsage(const char* program, bool toStandardError) {
  FILE* out = toStandardError ? stderr : stdout;
  fputs("Usage: ", out);
  fputs(program, out);
  fputs(" [SWITCHES]\n"
        "\n"
        "Extracts the files it carries: asks on the terminal, or extracts at once when it was\n"
        "made unattended or is given --unattended. Without a terminal it needs --unattended.\n"
        "\n"
        "  --list          list the files (size, date, time, name) and end\n"
        "  --check         test the files (decode and check, write nothing) and end\n"
        "  --target DIR    extract into DIR instead of the folder it was made with\n"
        "  --unattended, --quiet\n"
        "                  no questions and no dialog; only errors are shown\n"
        "  --noexec        do not start the program it would run afterwards\n"
        "  --help          show this text\n"
        "\n"
        "Unattended, it waits for the program it runs afterwards, whose exit status becomes its\n"
        "own. Exit codes otherwise: 0 ok, 2 bad switch, 4 damaged data, 5 file access, 6 disk\n"
        "full, 7 memory, 8 other errors, 9 cancelled (or no terminal to ask on).\n",
        out);
}
