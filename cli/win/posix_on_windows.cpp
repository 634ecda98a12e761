// Windows implementations of the POSIX services in posix_on_windows.h (no macros of its own
// apply here: this file is compiled without that header ahead of it).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <string>

struct orx_win_stat {
  uint64_t st_dev;
  uint64_t st_ino;
  unsigned st_mode;
  unsigned st_nlink;
  int64_t st_size;
  time_t st_mtime;
};

namespace {

int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    default: return EIO;
  }
}

int64_t UnixSeconds(const FILETIME& ft) {
  uint64_t ticks = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
  return (int64_t)(ticks / 10000000u) - 11644473600LL;
}

int FromHandle(HANDLE h, struct orx_win_stat* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    errno = ErrnoFor(GetLastError());
    return -1;
  }
  bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  DWORD type = GetFileType(h);
  out->st_dev = info.dwVolumeSerialNumber;
  out->st_ino = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
  if (folder) out->st_mode = _S_IFDIR | 0755;
  else if (type == FILE_TYPE_DISK) out->st_mode = _S_IFREG | (readOnly ? 0444 : 0644);
  else out->st_mode = _S_IFCHR | 0644;  // a console or a pipe
  out->st_nlink = info.nNumberOfLinks;
  out->st_size = (int64_t)(((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow);
  out->st_mtime = (time_t)UnixSeconds(info.ftLastWriteTime);
  return 0;
}

}  // namespace

int orx_win_stat(const char* path, struct orx_win_stat* out) {
  // Backup semantics open folders too; no access is asked for, so open files are no obstacle.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ErrnoFor(GetLastError());
    return -1;
  }
  int r = FromHandle(h, out);
  CloseHandle(h);
  return r;
}

int orx_win_fstat(int fd, struct orx_win_stat* out) {
  intptr_t h = _get_osfhandle(fd);
  if (h == -1) {
    errno = EBADF;
    return -1;
  }
  if (GetFileType((HANDLE)h) != FILE_TYPE_DISK) {
    memset(out, 0, sizeof *out);
    out->st_mode = _S_IFCHR | 0644;
    return 0;
  }
  return FromHandle((HANDLE)h, out);
}

char* orx_win_realpath(const char* path, char* resolved) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) {
    errno = ErrnoFor(GetLastError());
    return nullptr;
  }
  // No trailing separator except on a root such as C:\.
  size_t len = strlen(full);
  if (len > 3 && (full[len - 1] == '\\' || full[len - 1] == '/')) full[--len] = 0;
  if (!resolved) return _strdup(full);
  memcpy(resolved, full, len + 1);
  return resolved;
}

ssize_t orx_win_readlink(const char* path, char* out, size_t size) {
  if (strcmp(path, "/proc/self/exe") == 0) {
    DWORD n = GetModuleFileNameA(nullptr, out, (DWORD)size);
    if (n == 0 || n >= size) {
      errno = ENAMETOOLONG;
      return -1;
    }
    return n;  // like readlink: no terminating NUL counted
  }
  errno = EINVAL;
  return -1;
}

struct tm* orx_win_localtime_r(const time_t* t, struct tm* out) {
  return localtime_s(out, t) == 0 ? out : nullptr;
}

char* orx_win_mkdtemp(char* pattern) {
  size_t len = strlen(pattern);
  if (len < 6 || strcmp(pattern + len - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; attempt++) {
    uint64_t r = ((uint64_t)GetTickCount64() << 20) ^ ((uint64_t)GetCurrentProcessId() << 8) ^
                 (uint64_t)rand() ^ ((uint64_t)attempt << 40);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    r ^= (uint64_t)counter.QuadPart * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 6; i++, r /= 36) pattern[len - 6 + i] = kDigits[r % 36];
    if (CreateDirectoryA(pattern, nullptr)) return pattern;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      errno = ErrnoFor(GetLastError());
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

// Takes the place of the C runtime's rename (the linker finds this one first).
extern "C" int rename(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  errno = ErrnoFor(GetLastError());
  return -1;
}
