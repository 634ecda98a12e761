// Message boxes and program start on Linux. A message box is written to the terminal; one that
// asks (Yes/No, OK/Cancel) reads its answer from the controlling terminal, and without one it is
// answered as a click on No or Cancel would be.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/native_path.h"
#include "platform/posix/program_wait.h"

namespace {
bool gWaitForProgram = false;
int gProgramStatus = -1;
}  // namespace

void SetWaitForStartedProgram(bool wait) { gWaitForProgram = wait; }
int StartedProgramExitStatus() { return gProgramStatus; }

int ShowMessageBox(intptr_t, const char* text, const char* caption, uint32_t style) {
  uint32_t buttons = style & 0xF;
  static char utf8Caption[1024], utf8Text[8192];
  Cp1252ToUtf8Buffer(caption ? caption : "", utf8Caption, sizeof utf8Caption);
  Cp1252ToUtf8Buffer(text ? text : "", utf8Text, sizeof utf8Text);
  fprintf(stderr, "%s%s%s\n", utf8Caption, caption ? ": " : "", utf8Text);
  if (buttons == kBoxOk) return kIdOk;
  bool yesNo = buttons == kBoxYesNo;
  FILE* tty = fopen("/dev/tty", "r+");
  if (!tty) return yesNo ? kIdNo : kIdCancel;
  fprintf(tty, yesNo ? "[y/n] " : "[o=OK/c=Cancel] ");
  fflush(tty);
  char line[64];
  int answer = yesNo ? kIdNo : kIdCancel;
  if (fgets(line, sizeof line, tty)) {
    char c = line[0] | 0x20;
    if (yesNo && c == 'y') answer = kIdYes;
    if (!yesNo && (c == 'o' || c == '\n')) answer = kIdOk;
  }
  fclose(tty);
  return answer;
}

// Splits a Windows-style argument string: blanks separate, double quotes group, a backslash
// before a quote makes it literal. No shell is involved, so nothing in it is interpreted.
static int SplitArguments(const char* args, char* storage, size_t size, char** argv, int max) {
  int argc = 0;
  size_t n = 0;
  const char* p = args ? args : "";
  while (*p && argc < max) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    argv[argc++] = storage + n;
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
      if (*p == '\\' && p[1] == '"') p++;
      else if (*p == '"') {
        quoted = !quoted;
        continue;
      }
      if (n + 1 < size) storage[n++] = *p;
    }
    if (n < size) storage[n++] = 0;
  }
  argv[argc] = nullptr;
  return argc;
}

intptr_t OpenProgram(intptr_t, const char* path, const char* arguments) {
  static char native[4096];
  static char argBytes[4096];
  static char* argv[66];
  if (!ToNativePath(path, native, sizeof native)) return 3;
  struct stat st;
  if (stat(native, &st) != 0 || !S_ISREG(st.st_mode)) return 2;  // file not found
  // Archives keep no execute permission: the program that the builder named to be started is
  // given its owner's, as starting it is the whole point.
  if (!(st.st_mode & S_IXUSR)) chmod(native, (st.st_mode & 07777) | S_IXUSR);
  // The arguments arrive in 1252 like every text; the program gets them as UTF-8.
  char utf8Args[2048];
  char inner[1024];
  snprintf(inner, sizeof inner, "%s", arguments ? arguments : "");
  for (char* c = inner; *c; c++)
    if (*c == '\\') *c = 1;  // keep backslashes: they are not separators here
  if (!ToNativePath(inner, utf8Args, sizeof utf8Args)) snprintf(utf8Args, sizeof utf8Args, "%s", inner);
  for (char* c = utf8Args; *c; c++)
    if (*c == 1) *c = '\\';
  argv[0] = native;
  SplitArguments(utf8Args, argBytes, sizeof argBytes, argv + 1, 64);
  // A pipe closed on exec tells whether the program started. Not waiting, the program runs as a
  // grandchild in a session of its own, and only the child is waited for; waiting, it is the
  // child, in the stub's session (so Ctrl-C reaches it too), and its status is kept.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 8;
  pid_t child = fork();
  if (child < 0) return 8;
  if (child == 0) {
    close(fds[0]);
    if (gWaitForProgram || fork() == 0) {
      if (!gWaitForProgram) setsid();
      execv(native, argv);
      int err = errno;
      if (write(fds[1], &err, sizeof err) < 0) _exit(127);
      _exit(127);
    }
    _exit(0);
  }
  close(fds[1]);
  int err = 0;
  ssize_t got = read(fds[0], &err, sizeof err);  // returns at the exec or the child's end
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got > 0) return err == ENOENT ? 2 : 5;
  if (gWaitForProgram)
    gProgramStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return 42;
}
