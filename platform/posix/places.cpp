// The program's own path, the temporary and current folders, and the Linux homes of the Windows
// special folders:
//   0x26 program files         $HOME/.local/opt
//   0x2B common program files  $HOME/.local/lib
//   0x1C local application data  $XDG_DATA_HOME, else $HOME/.local/share
//   0x05 documents             XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
//                              $HOME/Documents
//   0x25 system                /usr/bin
//   0x24 Windows               /usr
//   temporary folder           $TMPDIR, else /tmp
// There is no registry: every query fails, so its callers fall back to their defaults.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace {

int PutPath(const char* native, char* out, int size) {
  if (size <= 0) return 0;
  FromNativePath(native, out, (size_t)size);
  return out[0] != 0;
}

// $HOME + suffix, or 0 when there is no home.
int HomePath(const char* suffix, char* out, int size) {
  const char* home = getenv("HOME");
  if (!home || !home[0]) return 0;
  char buf[4096];
  snprintf(buf, sizeof buf, "%s%s", home, suffix);
  return PutPath(buf, out, size);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs.
int XdgDocuments(char* out, int size) {
  const char* home = getenv("HOME");
  if (!home || !home[0]) return 0;
  char conf[4096];
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0]) snprintf(conf, sizeof conf, "%s/user-dirs.dirs", xdg);
  else snprintf(conf, sizeof conf, "%s/.config/user-dirs.dirs", home);
  FILE* f = fopen(conf, "r");
  if (!f) return 0;
  char line[4096];
  int found = 0;
  while (!found && fgets(line, sizeof line, f)) {
    const char* key = "XDG_DOCUMENTS_DIR=\"";
    if (strncmp(line, key, strlen(key))) continue;
    char* v = line + strlen(key);
    char* end = strchr(v, '"');
    if (!end) continue;
    *end = 0;
    char buf[4096];
    if (!strncmp(v, "$HOME", 5)) snprintf(buf, sizeof buf, "%s%s", home, v + 5);
    else snprintf(buf, sizeof buf, "%s", v);
    found = buf[0] == '/' && PutPath(buf, out, size);
  }
  fclose(f);
  return found;
}

}  // namespace

int GetModulePath(char* out, int size) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return 0;
  buf[n] = 0;
  return PutPath(buf, out, size);
}

int GetTempFolder(char* out, int size) {
  const char* t = getenv("TMPDIR");
  char buf[4096];
  snprintf(buf, sizeof buf, "%s", t && t[0] == '/' ? t : "/tmp");
  size_t n = strlen(buf);
  if (n + 1 < sizeof buf && buf[n - 1] != '/') strcat(buf, "/");
  return PutPath(buf, out, size);
}

int GetCurrentFolder(char* out, int size) {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return 0;
  return PutPath(buf, out, size);
}

int SetCurrentFolder(const char* path) {
  char native[4096];
  return ToNativePath(path, native, sizeof native) && chdir(native) == 0;
}

int GetSystemFolder(char* out, int size) { return PutPath("/usr/bin", out, size); }
int GetWindowsFolder(char* out, int size) { return PutPath("/usr", out, size); }

int GetShellFolder(int csidl, char* out, int size) {
  switch (csidl) {
    case 0x26: return HomePath("/.local/opt", out, size);
    case 0x2B: return HomePath("/.local/lib", out, size);
    case 0x1C: {
      const char* d = getenv("XDG_DATA_HOME");
      if (d && d[0] == '/') return PutPath(d, out, size);
      return HomePath("/.local/share", out, size);
    }
    case 0x05: return XdgDocuments(out, size) || HomePath("/Documents", out, size);
    case 0x25: return GetSystemFolder(out, size);
    case 0x24: return GetWindowsFolder(out, size);
    default: return 0;
  }
}

int RegistryQueryString(int, const char*, const char*, char* out, int size) {
  if (size > 0) out[0] = 0;
  return 0;
}
