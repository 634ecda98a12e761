// The sanitizers make the Linux stub several times larger than the room in front of its payload
// (the payload search starts at 98304 bytes), so a sanitized stub cannot carry an archive of its
// own. This build of the stub is linked with --wrap for GetModulePath: with ORX_SFX_PROGRAM_FILE
// set, the program's own file is that one (a self-extractor made with the real stub), and every
// other line of the stub's code runs as it does in the real one.
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

extern "C" int __real__Z13GetModulePathPci(char* out, int size);

extern "C" int __wrap__Z13GetModulePathPci(char* out, int size) {
  const char* file = getenv("ORX_SFX_PROGRAM_FILE");
  if (!file || file[0] != '/') return __real__Z13GetModulePathPci(out, size);
  char inner[4096];
  FromNativePath(file, inner, sizeof inner);
  size_t n = strlen(inner);
  if (n + 1 > (size_t)size) return 0;
  memcpy(out, inner, n + 1);
  return 1;
}
