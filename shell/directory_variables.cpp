#include "shell/directory_variables.h"

#include <string.h>

#include "archive/path_utils.h"
#include "platform/platform.h"

namespace {

// Not a shell folder id: it makes ExpandDirectoryVariable call GetTempFolder instead of
// GetSpecialFolder.
constexpr int kIdTemp = -1;

struct DirectoryVariable {
  const char* name;
  int id;  // shell folder id
  int root;  // registry fallback, 0 for none
  const char* key;
  const char* value;
};

const char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// In the order in which they are tried.
const DirectoryVariable kDirectoryVariables[] = {
    {"%Programs%", 0x26, kRegLocalMachine, kCurrentVersion, "ProgramFilesDir"},
    {"%CommonFiles%", 0x2B, kRegLocalMachine, kCurrentVersion, "CommonFilesDir"},
    {"%AppData%", 0x1C, kRegCurrentUser, kShellFolders, "Local AppData"},
    {"%Documents%", 0x05, kRegCurrentUser, kShellFolders, "Personal"},
    {"%System%", 0x25, 0, nullptr, nullptr},
    {"%Windows%", 0x24, 0, nullptr, nullptr},
    {"%Temp%", kIdTemp, 0, nullptr, nullptr},
};

}  // namespace

int ReadRegistryString(int root, const char* subkey, const char* name, const char* def, char* out,
                       int size) {
  if (size <= 0) return 0;
  memset(out, 0, (size_t)size);
  if (subkey && RegistryQueryString(root, subkey, name, out, size)) return 1;
  CopyText(out, def ? def : "", (size_t)size);
  return 0;
}

int GetSpecialFolder(intptr_t /*owner*/, int id, char* out, int size) {
  if (size <= 0) return 0;
  out[0] = 0;
  if (GetShellFolder(id, out, size) && out[0]) return 1;
  for (const DirectoryVariable& v : kDirectoryVariables) {
    if (v.id != id) continue;
    if (id == 0x25) return GetSystemFolder(out, size) && out[0];
    if (id == 0x24) return GetWindowsFolder(out, size) && out[0];
    if (!v.root) break;
    char windows[260] = {0};
    GetWindowsFolder(windows, sizeof windows);
    char path[260];
    ReadRegistryString(v.root, v.key, v.value, windows, path, sizeof path);
    CopyText(out, path, (size_t)size);
    return 1;
  }
  return 0;
}

int ExpandDirectoryVariable(const char* text, char* out) {
  if (!text || !text[0]) return 1;
  char up[kPathSize];
  CopyText(up, text, sizeof up);
  ToUpper(up);
  const DirectoryVariable* match = nullptr;
  for (const DirectoryVariable& v : kDirectoryVariables) {
    char name[32];
    CopyText(name, v.name, sizeof name);
    ToUpper(name);
    const char* at = strstr(up, name);
    if (at == up) {
      match = &v;
      break;
    }
  }
  if (!match) {
    if (out != text) CopyText(out, text, kPathSize);
    return 1;
  }
  char folder[kPathSize] = {0};
  if (match->id == kIdTemp) GetTempFolder(folder, kPathSize - 1);
  else if (!GetSpecialFolder(0, match->id, folder, kPathSize - 1)) return 0;

  const char* rest = text + strlen(match->name);
  while (*rest == '\\') rest++;
  char result[kPathSize];
  CopyText(result, folder, sizeof result);
  AddTrailingBackslash(result);
  AppendText(result, rest, sizeof result);
  CopyText(out, result, kPathSize);
  return 1;
}
