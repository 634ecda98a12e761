// Files on Linux with the Windows wrappers' conventions: handles are descriptors, failure is
// kInvalidFile or -1, attributes are derived from the mode bits and the name.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

uint64_t ToFileTime(const struct timespec& ts) {
  return kUnixEpochTicks + (uint64_t)ts.tv_sec * 10000000ull + (uint64_t)ts.tv_nsec / 100;
}

int Native(const char* path, char* out) { return ToNativePath(path, out, 4096); }

uint32_t AttributesOf(const char* native, const struct stat& st) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  else a |= kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  const char* base = strrchr(native, '/');
  base = base ? base + 1 : native;
  if (base[0] == '.' && strcmp(base, ".") && strcmp(base, "..")) a |= kAttrHidden;
  return a;
}

}  // namespace

FileHandle FileOpen(const char* path, const char* mode) {
  char native[4096];
  if (!mode || !Native(path, native)) return kInvalidFile;
  int flags;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'b': flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case 'v': flags = O_WRONLY; break;
    default: return kInvalidFile;
  }
  int fd = open(native, flags | O_CLOEXEC, 0666);
  if (fd < 0) return kInvalidFile;
  // Windows never opens a folder as a file; Linux does so only for reading (writing one fails).
  struct stat st;
  if (mode[0] == 'r' && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return kInvalidFile;
  }
  return fd;
}

FileHandle FileCreateNew(const char* path) {
  char native[4096];
  if (!Native(path, native)) return kInvalidFile;
  // O_EXCL with O_CREAT also refuses a symbolic link of that name, dangling or not.
  int fd = open(native, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? kInvalidFile : fd;
}

int FileClose(FileHandle h) { return h >= 0 && close((int)h) == 0; }

int32_t FileRead(void* buffer, uint32_t count, FileHandle h) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = read((int)h, (char*)buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += (uint32_t)n;
  }
  return (int32_t)done;
}

int32_t FileWrite(const void* buffer, uint32_t count, FileHandle h) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write((int)h, (const char*)buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? (int32_t)done : -1;
    }
    done += (uint32_t)n;
  }
  return (int32_t)done;
}

int64_t FileSeek(FileHandle h, int64_t position, int method) {
  int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
  off_t r = lseek((int)h, (off_t)position, whence);
  return r < 0 ? -1 : (int64_t)r;
}

int64_t FileTell(FileHandle h) { return FileSeek(h, 0, 1); }

int64_t FileGetSize(FileHandle h) {
  struct stat st;
  return fstat((int)h, &st) == 0 ? (int64_t)st.st_size : -1;
}

int FileDelete(const char* path) {
  char native[4096];
  return Native(path, native) && unlink(native) == 0;
}

uint32_t FileGetAttributes(const char* path) {
  char native[4096];
  struct stat st;
  if (!Native(path, native) || stat(native, &st) != 0) return kAttrInvalid;
  return AttributesOf(native, st);
}

uint32_t FileSetAttributes(const char* path, uint32_t attributes) {
  char native[4096];
  struct stat st;
  if (!Native(path, native)) return 3;  // path not found
  if (stat(native, &st) != 0) return errno == ENOENT ? 2 : 5;
  // Only read-only has a counterpart: the write permission bits. Hidden, system and archive
  // have none on this file system and are accepted without effect.
  mode_t old = st.st_mode & 07777;
  mode_t mode = (attributes & kAttrReadOnly) ? old & ~(mode_t)0222 : old | S_IWUSR;
  if (mode == old) return 0;  // the usual case for a file just written
  return chmod(native, mode) == 0 ? 0 : 5;
}

uint32_t FileSetWriteTime(FileHandle h, uint64_t utcFileTime) {
  if (utcFileTime < kUnixEpochTicks) utcFileTime = kUnixEpochTicks;
  uint64_t since = utcFileTime - kUnixEpochTicks;
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = (time_t)(since / 10000000ull);
  ts[1].tv_nsec = (long)(since % 10000000ull) * 100;
  return futimens((int)h, ts) == 0 ? 0 : 5;
}

int DirCreate(const char* path) {
  char native[4096];
  return Native(path, native) && mkdir(native, 0777) == 0;
}

int FindFirst(const char* path, FindRecord* out) {
  char native[4096];
  struct stat st;
  if (!Native(path, native) || stat(native, &st) != 0) return 0;
  memset(out, 0, sizeof *out);
  out->attributes = AttributesOf(native, st);
  out->creationTime = ToFileTime(st.st_ctim);
  out->accessTime = ToFileTime(st.st_atim);
  out->writeTime = ToFileTime(st.st_mtim);
  out->size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
  const char* base = strrchr(native, '/');
  FromNativePath(base ? base + 1 : native, out->name, sizeof out->name);
  return 1;
}
