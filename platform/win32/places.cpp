// The program's own path, the temporary, current, system and Windows folders, the shell's
// special folders and read-only registry strings.
#include <windows.h>
#include <shlobj.h>

#include "platform/platform.h"

namespace {

// The folder functions return the length written, or the size they would need when the
// buffer is too small (with nothing useful in it): both a zero and a too-long answer fail.
int Fits(UINT length, char* out, int size) {
  if (length == 0 || length >= (UINT)size) {
    if (size > 0) out[0] = 0;
    return 0;
  }
  return 1;
}

}  // namespace

int GetModulePath(char* out, int size) {
  if (size <= 0) return 0;
  // A path cut to the buffer comes back with the full buffer's length (and, on older systems,
  // without a terminator): treat it as no path at all.
  return Fits(GetModuleFileNameA(nullptr, out, (DWORD)size), out, size);
}

int GetTempFolder(char* out, int size) {
  if (size <= 0) return 0;
  return Fits(GetTempPathA((DWORD)size, out), out, size);
}

int GetCurrentFolder(char* out, int size) {
  if (size <= 0) return 0;
  return Fits(GetCurrentDirectoryA((DWORD)size, out), out, size);
}

int SetCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) != 0; }

int GetSystemFolder(char* out, int size) {
  if (size <= 0) return 0;
  return Fits(GetSystemDirectoryA(out, (UINT)size), out, size);
}

int GetWindowsFolder(char* out, int size) {
  if (size <= 0) return 0;
  return Fits(GetWindowsDirectoryA(out, (UINT)size), out, size);
}

int GetShellFolder(int csidl, char* out, int size) {
  if (size <= 0) return 0;
  out[0] = 0;
  LPITEMIDLIST list = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK || !list) return 0;
  char path[MAX_PATH];
  int ok = SHGetPathFromIDListA(list, path) != 0;
  // The item list belongs to the shell's allocator.
  IMalloc* shellMalloc = nullptr;
  if (SHGetMalloc(&shellMalloc) == S_OK && shellMalloc) {
    shellMalloc->Free(list);
    shellMalloc->Release();
  }
  if (!ok) return 0;
  return Fits((UINT)lstrlenA(path), out, size) && lstrcpynA(out, path, size) != nullptr;
}

int RegistryQueryString(int root, const char* subkey, const char* name, char* out, int size) {
  if (size <= 0) return 0;
  out[0] = 0;
  if (!subkey) return 0;
  HKEY base = root == kRegLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key;
  if (RegOpenKeyExA(base, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  // The type is not examined: a value with environment references is taken as it is stored.
  DWORD length = 0;
  LONG r = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &length);
  if (r == ERROR_SUCCESS) {
    length = (DWORD)size;
    r = RegQueryValueExA(key, name, nullptr, nullptr, (BYTE*)out, &length);
  }
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    out[0] = 0;
    return 0;
  }
  // A stored value need not end with a terminator.
  out[length < (DWORD)size ? length : (DWORD)size - 1] = 0;
  return 1;
}
