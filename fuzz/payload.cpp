// Start-up on a hostile payload block: the input is what follows the payload search start in
// the program's file (header, language section, settings). Start-up must never read outside its
// buffers, must end, and must leave no temporary file behind.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/sfx_settings.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char dir[] = "/tmp/orx-fuzz-payload-XXXXXX";
  static bool ready = false;
  if (!ready) {
    if (!mkdtemp(dir)) abort();
    setenv("TMPDIR", dir, 1);
    ready = true;
  }
  char path[64];
  snprintf(path, sizeof path, "%s/setup", dir);
  FILE* f = fopen(path, "wb");
  if (!f) abort();
  static uint8_t zeros[kPayloadFallbackStart];  // no headers: searched from there
  fwrite(zeros, 1, sizeof zeros, f);
  fwrite(data, 1, size, f);
  fclose(f);

  memset(&gShell, 0, sizeof gShell);
  snprintf(gShell.modulePath, sizeof gShell.modulePath, "%s", path);
  for (char* c = gShell.modulePath; *c; c++)
    if (*c == '/') *c = '\\';
  // The start-up messages would flood the fuzzer's output.
  int saved = dup(2);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  RunStartup();
  dup2(saved, 2);
  close(saved);
  close(null);
  unlink(path);
  // The temporary copy of the language section is gone, whatever the input.
  if (rmdir(dir) != 0) abort();
  if (mkdir(dir, 0700) != 0) abort();
  return 0;
}
