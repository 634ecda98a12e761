// Windows implementations of the POSIX services in posix_on_windows.h (no macros of its own
// apply here: this file is compiled without that header ahead of it).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <string>

#include "cli/win/stat_record.h"
#include "platform/win32/wide_text.h"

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
  HANDLE h = CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(WideFromUtf8(path).c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES) {
    errno = ErrnoFor(GetLastError());
    return nullptr;
  }
  // No trailing separator except on a root such as C:\.
  size_t len = wcslen(full);
  if (len > 3 && (full[len - 1] == L'\\' || full[len - 1] == L'/')) full[--len] = 0;
  std::string utf8 = Utf8FromWide(full);
  if (!resolved) return _strdup(utf8.c_str());
  if (utf8.size() >= 260) {  // PATH_MAX of posix_on_windows.h
    errno = ENAMETOOLONG;
    return nullptr;
  }
  memcpy(resolved, utf8.c_str(), utf8.size() + 1);
  return resolved;
}

ssize_t orx_win_readlink(const char* path, char* out, size_t size) {
  if (strcmp(path, "/proc/self/exe") == 0) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string utf8 = n == 0 || n >= MAX_PATH ? std::string() : Utf8FromWide(self);
    if (utf8.empty() || utf8.size() >= size) {
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(out, utf8.data(), utf8.size());
    return (ssize_t)utf8.size();  // like readlink: no terminating NUL counted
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
    if (CreateDirectoryW(WideFromUtf8(pattern).c_str(), nullptr)) return pattern;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      errno = ErrnoFor(GetLastError());
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

// These take the place of the C runtime's functions of the same names (the linker finds them
// first): the names are UTF-8, and rename replaces an existing file, as POSIX's does.
extern "C" int rename(const char* from, const char* to) {
  if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return 0;
  errno = ErrnoFor(GetLastError());
  return -1;
}

extern "C" FILE* fopen(const char* path, const char* mode) {
  return _wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}

extern "C" FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

extern "C" int open(const char* path, int flags, ...) {
  int mode = 0;
  if (flags & _O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  return _wopen(WideFromUtf8(path).c_str(), flags | _O_BINARY, mode);
}

extern "C" int remove(const char* path) { return _wremove(WideFromUtf8(path).c_str()); }

extern "C" int chmod(const char* path, int mode) { return _wchmod(WideFromUtf8(path).c_str(), mode); }

// The multibyte conversion of a UTF-8 locale, as the tool has on Linux. std::filesystem::path
// turns a narrow name into its UTF-16 form through this function (the C runtime's own, in its
// "C" locale, takes every byte for a character of its own, which makes "caf\xc3\xa9" four
// characters). Characters beyond the 16-bit range have no single wchar_t: refused (EILSEQ),
// as are malformed sequences; code page 1252, which archives store names in, lies far inside.
extern "C" size_t mbrtowc(wchar_t* out, const char* in, size_t n, mbstate_t*) {
  if (!in) return 0;
  if (n == 0) return (size_t)-2;
  const unsigned char* s = (const unsigned char*)in;
  unsigned lead = s[0];
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
  if (length == 0) {
    errno = EILSEQ;
    return (size_t)-1;
  }
  uint32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
  for (size_t i = 1; i < length; i++) {
    if (i >= n) return (size_t)-2;
    if ((s[i] & 0xC0) != 0x80) {
      errno = EILSEQ;
      return (size_t)-1;
    }
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Overlong three-byte forms and the surrogates are no characters.
  if ((length == 3 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    errno = EILSEQ;
    return (size_t)-1;
  }
  if (out) *out = (wchar_t)cp;
  return cp == 0 ? 0 : length;
}

// The two that the C runtime keeps beside it, in the same decoding.
extern "C" size_t mbrlen(const char* in, size_t n, mbstate_t* state) {
  return mbrtowc(nullptr, in, n, state);
}

extern "C" size_t mbsrtowcs(wchar_t* out, const char** in, size_t size, mbstate_t* state) {
  const char* s = *in;
  size_t written = 0;
  while (!out || written < size) {
    wchar_t c;
    size_t n = mbrtowc(&c, s, 4, state);
    if (n == (size_t)-1 || n == (size_t)-2) {
      errno = EILSEQ;
      *in = s;
      return (size_t)-1;
    }
    if (n == 0) {
      if (out) {
        out[written] = 0;
        *in = nullptr;
      }
      return written;
    }
    if (out) out[written] = c;
    written++;
    s += n;
  }
  *in = s;
  return written;
}

typedef struct {
  uint64_t bits[1];
} cpu_set_t;

int orx_win_sched_getaffinity(int, size_t size, cpu_set_t* set) {
  DWORD_PTR process, system;
  if (size < sizeof *set || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    errno = EINVAL;
    return -1;
  }
  set->bits[0] = process;
  return 0;
}

int orx_win_cpu_count(const cpu_set_t* set) { return __builtin_popcountll(set->bits[0]); }
