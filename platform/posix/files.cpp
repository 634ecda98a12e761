// Files on Linux with the Windows wrappers' conventions: handles are descriptors, failure is
// kInvalidFile or -1, attributes are derived from the mode bits and the name.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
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

// What Windows reports of a name: a link itself, marked as a reparse point, with the attributes
// of its target (the archive bit alone when it has none). 0 when nothing has that name; *st
// holds the target's status for a link that points somewhere, the name's own otherwise.
int LookUp(const char* native, struct stat* st, uint32_t* attributes) {
  if (lstat(native, st) != 0) return 0;
  if (!S_ISLNK(st->st_mode)) {
    *attributes = AttributesOf(native, *st);
    return 1;
  }
  if (stat(native, st) == 0) *attributes = AttributesOf(native, *st) | kAttrReparsePoint;
  else *attributes = kAttrArchive | kAttrReparsePoint, st->st_size = 0, st->st_mode = S_IFLNK;
  return 1;
}

// What an extracted entry may get of the permissions recorded for it: the rwx bits the user's
// mask leaves. Setuid, setgid and sticky are never set from an archive.
mode_t PermittedMode(uint32_t given) {
  mode_t mask = umask(0);
  umask(mask);
  return (mode_t)(given & 0777) & ~mask;
}

}  // namespace

FileHandle FileOpen(const char* path, const char* mode) {
  char native[4096];
  if (!mode || !Native(path, native)) return kInvalidFile;
  int flags;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
    case 'b': flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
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

int64_t FileSeek(FileHandle h, int64_t position, int origin) {
  int whence = origin == kSeekFromStart     ? SEEK_SET
               : origin == kSeekFromCurrent ? SEEK_CUR
                                            : SEEK_END;
  off_t r = lseek((int)h, (off_t)position, whence);
  return r < 0 ? -1 : (int64_t)r;
}

int64_t FileTell(FileHandle h) { return FileSeek(h, 0, kSeekFromCurrent); }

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
  uint32_t a;
  if (!Native(path, native) || !LookUp(native, &st, &a)) return kAttrInvalid;
  return a;
}

uint32_t FileSetAttributes(const char* path, uint32_t attributes) {
  char native[4096];
  struct stat st;
  if (!Native(path, native)) return 3;  // path not found
  if (lstat(native, &st) != 0) return errno == ENOENT ? 2 : 5;
  if (S_ISLNK(st.st_mode)) return 5;  // chmod would change what the link points to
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
  uint32_t a;
  if (!Native(path, native) || !LookUp(native, &st, &a)) return 0;
  memset(out, 0, sizeof *out);
  out->attributes = a;
  out->creationTime = ToFileTime(st.st_ctim);
  out->accessTime = ToFileTime(st.st_atim);
  out->writeTime = ToFileTime(st.st_mtim);
  out->size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
  const char* base = strrchr(native, '/');
  FromNativePath(base ? base + 1 : native, out->name, sizeof out->name);
  return 1;
}

int FolderOpenBelow(const char* path, size_t baseLength, OutputFolder* out, char* offender,
                    size_t offenderSize) {
  out->descriptor = -1;
  offender[0] = 0;
  size_t n = strlen(path);
  if (n + 2 > sizeof out->path) return kFolderFailed;
  memcpy(out->path, path, n + 1);
  if (n && path[n - 1] != '\\') out->path[n] = '\\', out->path[n + 1] = 0;
  // The native form of the whole path, and how much of it the target folder takes: the
  // conversion goes character by character, so the target's native form starts it.
  char native[4096], base[4096];
  char inner[kLongPathSize];
  if (baseLength > n) baseLength = n;
  memcpy(inner, path, baseLength);
  inner[baseLength] = 0;
  if (!Native(path, native) || !Native(inner, base)) return kFolderFailed;
  size_t at = strlen(base);
  int fd = open(at ? base : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd >= 0 && native[at]) {
    while (native[at] == '/') at++;
    size_t end = at;
    while (native[end] && native[end] != '/') end++;
    if (end == at) break;
    char saved = native[end];
    native[end] = 0;
    const char* name = native + at;
    if (mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
      close(fd);
      return kFolderFailed;
    }
    int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    bool link = next < 0 && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode);
    close(fd);
    if (next < 0) {
      if (link) FromNativePath(native, offender, offenderSize);
      return link ? kFolderLinkMet : kFolderFailed;
    }
    fd = next;
    native[end] = saved;
    at = end;
  }
  if (fd < 0) return kFolderFailed;
  out->descriptor = fd;
  return kFolderOk;
}

void FolderClose(OutputFolder* folder) {
  if (folder->descriptor >= 0) close((int)folder->descriptor);
  folder->descriptor = -1;
}

uint32_t FolderSetAttributes(OutputFolder* folder, uint32_t attributes, uint32_t given) {
  struct stat st;
  if (fstat((int)folder->descriptor, &st) != 0) return 5;
  mode_t old = st.st_mode & 07777;
  mode_t mode = (given & kModeGiven) ? PermittedMode(given)
                : (attributes & kAttrReadOnly) ? old & ~(mode_t)0222 : old | S_IWUSR;
  if (mode == old) return 0;
  return fchmod((int)folder->descriptor, mode) == 0 ? 0 : 5;
}

uint32_t FolderSetWriteTime(OutputFolder* folder, uint64_t utcFileTime) {
  return FileSetWriteTime((FileHandle)folder->descriptor, utcFileTime);
}

namespace {

// A name inside a folder in its native form: no separator may lead elsewhere.
int NativeName(const char* name, char* out) {
  return name[0] && !strchr(name, '\\') && !strchr(name, '/') && Native(name, out);
}

}  // namespace

FileHandle FileCreateNewIn(OutputFolder* folder, const char* name) {
  char native[4096];
  if (!NativeName(name, native)) return kInvalidFile;
  int fd = openat((int)folder->descriptor, native,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? kInvalidFile : fd;
}

int FileDeleteIn(OutputFolder* folder, const char* name) {
  char native[4096];
  return NativeName(name, native) && unlinkat((int)folder->descriptor, native, 0) == 0;
}

int FileCommitIn(OutputFolder* folder, FileHandle h, const char* tempName, const char* name,
                 uint32_t attributes, uint32_t given) {
  char nativeTemp[4096], native[4096];
  // The recorded permissions as far as they are permitted, else the mode a new file gets from
  // the user's mask, without write permission when read-only; given on the open descriptor,
  // so no name is looked up for it.
  bool recorded = (given & kModeGiven) != 0;
  mode_t mode = PermittedMode(recorded ? given : 0666);
  if (!recorded && (attributes & kAttrReadOnly)) mode &= ~(mode_t)0222;
  bool ok = fchmod((int)h, mode) == 0;
  ok = close((int)h) == 0 && ok;
  // renameat() replaces the name itself: a link there is replaced, not followed, and a hard
  // link keeps its other names with their old contents.
  int fd = (int)folder->descriptor;
  return ok && NativeName(tempName, nativeTemp) && NativeName(name, native) &&
         renameat(fd, nativeTemp, fd, native) == 0;
}

int FileIsOpenFile(const char* path, FileHandle h) {
  char native[4096];
  struct stat named, open;
  return Native(path, native) && lstat(native, &named) == 0 && fstat((int)h, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

namespace {

char gPendingTemp[4096];
volatile int gPendingFolder = -1;
volatile sig_atomic_t gPendingSet = 0;
bool gHandlersInstalled = false;

// Only async-signal-safe calls: unlinkat, then the default action of the signal, which ends
// the process as the signal would have.
void RemovePendingTemp(int signal) {
  if (gPendingSet) unlinkat(gPendingFolder, gPendingTemp, 0);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

void FileSetPendingTemp(const OutputFolder* folder, const char* name) {
  gPendingSet = 0;
  if (!folder || !name || !NativeName(name, gPendingTemp)) return;
  gPendingFolder = (int)folder->descriptor;
  if (!gHandlersInstalled) {
    gHandlersInstalled = true;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals) {
      struct sigaction action, previous;
      memset(&action, 0, sizeof action);
      action.sa_handler = RemovePendingTemp;
      sigemptyset(&action.sa_mask);
      // A signal the process ignores (nohup) stays ignored, and one it handles itself (the
      // terminal front end takes Ctrl-C as Cancel, which discards the file) stays its own.
      if (sigaction(sig, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) ||
          previous.sa_handler != SIG_DFL)
        continue;
      sigaction(sig, &action, nullptr);
    }
  }
  gPendingSet = 1;
}

void FillRandom(void* out, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    // The system call itself: getrandom() came to glibc only in 2.25, the call to Linux 3.17.
    long got = syscall(SYS_getrandom, p + done, n - done, 0);
    if (got > 0) done += (size_t)got;
    else if (got < 0 && errno != EINTR) break;
  }
  if (done == n) return;
  // No random source (a kernel without getrandom): the clock, the process and an address mixed,
  // which still no other user can name in advance to the nanosecond.
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t x = (uint64_t)ts.tv_nsec ^ (uint64_t)ts.tv_sec << 32 ^ (uint64_t)getpid() << 16 ^
               (uint64_t)(uintptr_t)&ts;
  for (; done < n; done++) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    p[done] = (uint8_t)(x >> 24);
  }
}

int FolderPreparedByOther(const char* path, char* offender, size_t size) {
  char native[4096];
  if (!Native(path, native)) return 0;
  bool shared = false;
  uid_t self = geteuid();
  size_t n = strlen(native);
  for (size_t end = 1; end <= n; end++) {
    if (end < n && native[end] != '/') continue;
    char saved = native[end];
    native[end] = 0;
    struct stat own, target;
    int found = lstat(native, &own) == 0;
    if (found && shared && own.st_uid != self) {
      FromNativePath(native, offender, size);
      return 1;
    }
    if (found && stat(native, &target) == 0 && S_ISDIR(target.st_mode) &&
        (target.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH))
      shared = true;
    native[end] = saved;
    if (!found) break;  // what is missing is made by this process
  }
  return 0;
}
