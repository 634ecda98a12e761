// The whole run of a self-extractor on a hostile file: the input is what follows the payload
// search start in the program's file (payload header, language section, settings, archive), the
// bytes in front of it are zeros (a stub without headers, searched from the fallback start). Each input runs the stub's shell twice, as the Linux stub does
// with --unattended --target DIR --noexec, and as its dialog run does when the user presses
// Extract at once, with a front end that answers every question without a person: the password
// "fuzz" (the seed corpus's), Replace all, Cancel at a new-disk prompt, Yes to opening an archive
// whose signature check failed (so the extraction behind the check is reached as well).
//
// Whatever the bytes, the run must end without reading or writing outside its buffers, must
// write nothing outside the target folder, and must leave no temporary file behind. The target
// folder is emptied after each run. Output files are limited to 4 MiB (an entry may declare
// gigabytes that a few bytes of matches produce); past that a write fails as on a full disk.
#include <fcntl.h>
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "archive/path_utils.h"
#include "platform/posix/native_path.h"
#include "shell/own_archive.h"
#include "shell/program.h"
#include "shell/sfx_settings.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/ui.h"

#if defined(__clang__)
#define ORX_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define ORX_NO_VPTR_CHECK
#endif

// The runs' messages go to /dev/null; the sanitizers' reports must not (weak: the replay build
// may have no sanitizer).
extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace {

const char kPassword[] = "fuzz";
constexpr rlim_t kOutputLimit = 4u << 20;

std::string gBase, gProgram, gTarget, gTemp;
char gTargetInner[kPathSize];
int gPasswordAsks = 0;

void Inner(const std::string& native, char* out) {
  FromNativePath(native.c_str(), out, kPathSize);
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW* ftw) {
  if (ftw->level == 0) return 0;
  return remove(path);
}

// Empties folder (made writable first: extracted files and folders may be read-only).
void Empty(const std::string& folder) {
  nftw(folder.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
    else if (type == FTW_F) chmod(p, 0600);
    (void)st;
    return 0;
  }, 16, FTW_PHYS);
  nftw(folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// After a run: nothing was made beside the program, the target and the temporary folder, and
// the temporary folder is empty.
void CheckNothingLeft(const char* run) {
  const std::set<std::string> expected = {"setup", "out", "tmp"};
  std::set<std::string> beside = Names(gBase);
  if (beside != expected) {
    fprintf(stderr, "%s run: the base folder holds:", run);
    for (const auto& n : beside) fprintf(stderr, " '%s'", n.c_str());
    fprintf(stderr, "\n");
    abort();
  }
  if (!Names(gTemp).empty()) {
    fprintf(stderr, "%s run: a temporary file was left behind\n", run);
    abort();
  }
}

// The folders go when the process ends (a replay under CTest, a fuzzer run's normal end).
void RemoveBase() {
  Empty(gBase);
  rmdir(gBase.c_str());
}

void SetUp() {
  char dir[] = "/tmp/orx-fuzz-sfx-XXXXXX";
  if (!mkdtemp(dir)) abort();
  gBase = dir;
  gProgram = gBase + "/setup";
  gTarget = gBase + "/out";
  gTemp = gBase + "/tmp";
  if (mkdir(gTemp.c_str(), 0700) != 0 || mkdir(gTarget.c_str(), 0700) != 0) abort();
  setenv("TMPDIR", gTemp.c_str(), 1);
  atexit(RemoveBase);
  Inner(gTarget, gTargetInner);
  if (__sanitizer_set_report_fd) __sanitizer_set_report_fd((void*)(intptr_t)dup(2));
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {kOutputLimit, kOutputLimit};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// One run of the shell from start-up to its exit code, unattended or through the dialog.
ORX_NO_VPTR_CHECK void Run(bool unattended) {
  memset(&gShell, 0, sizeof gShell);
  Inner(gProgram, gShell.modulePath);
  gPasswordAsks = 0;
  if (RunStartup() != 0) return;
  CopyText(gSettings.TargetFolder, gTargetInner, sizeof gSettings.TargetFolder);
  gSettings.RunAfter[0] = 0;  // never start a program named by the input
  if (unattended) {
    gSettings.Unattended = 1;
    gShell.overwriteAll = 1;
  } else {
    gSettings.Unattended = 0;
  }
  FinishProgram();
}

int AnswerPassword(char* answer) {
  // Asked again, the password was wrong (or the header it opened failed its check): a person
  // gives up after a few tries.
  if (++gPasswordAsks > 3) return 0;
  memcpy(answer, kPassword, sizeof kPassword);
  return 1;
}

}  // namespace

// The front end: no person, fixed answers.
void UiRunMainDialog() {
  ExtractFromDialog(gTargetInner, 1, 0, 0);
}
int UiAskEntryPassword(const char*, char* answer) { return AnswerPassword(answer); }
int UiAskHeaderPassword(const char*, char* answer) { return AnswerPassword(answer); }
int UiConfirmReplace(const FindRecord&, const FindRecord&) { return kIdReplaceAll; }
int UiAskNewDisk(const char*, char*) { return kIdCancel; }
void UiShowSignature(const char*) {}
int UiAskOpenAltered() { return 1; }
void UiShowProgress(const char*, uint32_t) {}
void UiShowNotice(const char*) {}
void UiPumpMessages() {}

extern "C" ORX_NO_VPTR_CHECK int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    SetUp();
    ready = true;
  }
  FILE* f = fopen(gProgram.c_str(), "wb");
  if (!f) abort();
  static uint8_t zeros[kPayloadFallbackStart];
  fwrite(zeros, 1, sizeof zeros, f);
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  // The messages of the runs would flood the fuzzer's output.
  int saved = dup(2);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  Run(true);
  dup2(saved, 2);
  CheckNothingLeft("unattended");
  Empty(gTarget);
  dup2(null, 2);
  Run(false);
  dup2(saved, 2);
  CheckNothingLeft("dialog");
  Empty(gTarget);
  close(saved);
  close(null);
  return 0;
}
