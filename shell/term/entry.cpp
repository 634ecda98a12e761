// Process entry of the Linux stub. Everything the run needs is in the payload appended to the
// program's own file; the command line adds what scripts need (see command_line.h): another
// target folder, no questions, no program afterwards, or only a listing or a test.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "archive/path_utils.h"
#include "platform/posix/native_path.h"
#include "platform/posix/program_wait.h"
#include "shell/program.h"
#include "shell/shell_state.h"
#include "shell/term/command_line.h"
#include "shell/term/list_and_check.h"

namespace {

constexpr int kExitBadSwitch = 2;
constexpr int kExitNoTerminal = 9;  // as a Cancel: nothing was extracted

const char* ProgramName(const char* argv0) {
  const char* slash = strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

bool HaveTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// --target DIR in the inner form; a relative folder is taken from the current one.
void TakeTarget(const char* dir) {
  char native[4096];
  native[0] = 0;
  if (dir[0] != '/' && getcwd(native, sizeof native - 2)) strcat(native, "/");
  size_t n = strlen(native);
  CopyText(native + n, dir, sizeof native - n);
  FromNativePath(native, gSettings.TargetFolder, sizeof gSettings.TargetFolder);
}

}  // namespace

// Called only from _start (term/old_glibc_link.cpp), which link-time optimisation cannot see.
__attribute__((used)) int main(int argc, char** argv) {
  const char* program = ProgramName(argc > 0 ? argv[0] : "orx-sfx");
  StubSwitches s;
  const char* error = "";
  const char* offending = "";
  if (!ParseStubSwitches(argc, argv, &s, &error, &offending)) {
    fprintf(stderr, "%s: %s %s\n\n", program, offending, error);
    PrintStubUsage(program, true);
    return kExitBadSwitch;
  }
  if (s.help) {
    PrintStubUsage(program, false);
    return 0;
  }
  int r = StartProgram(0);
  if (r) return r;
  if (s.list) return ListOwnArchive();
  if (s.check) return CheckOwnArchive(s.unattended);
  if (s.target) TakeTarget(s.target);
  if (s.noExec) gSettings.RunAfter[0] = 0;
  if (s.unattended) {
    gSettings.Unattended = 1;
    gShell.overwriteAll = 1;  // no questions: existing files are replaced, as unattended ones do
  }
  if (gSettings.Unattended == 0 && !HaveTerminal()) {
    fprintf(stderr,
            "%s: there is no terminal to ask on; run it in one, or with --unattended to extract "
            "without questions (--help lists the switches)\n",
            program);
    return kExitNoTerminal;
  }
  // Unattended, the program run afterwards is waited for and its exit status is the stub's, as
  // scripts that run shell installers expect.
  SetWaitForStartedProgram(gSettings.Unattended != 0);
  r = FinishProgram();
  int status = StartedProgramExitStatus();
  return r == 0 && status >= 0 ? status : r;
}
