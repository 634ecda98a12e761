// The few POSIX services the tool's file handling is written against, for the Windows build of
// the tool (orx.exe). Included ahead of every source of the tool and its writer, so that those
// sources stay as they are; everything here keeps the POSIX contract as far as the callers
// rely on it:
//   stat, lstat, fstat  with st_dev and st_ino filled from the volume serial number and the
//                       file index, so "the same file" and "a folder it is in" are told apart as
//                       on Linux (the C runtime's own stat reports 0 for every inode);
//   realpath            the full path, with ENOENT when nothing is there;
//   readlink            /proc/self/exe is the running program; nothing else is a link here;
//   open                a UTF-8 name, always binary (no CR LF translation);
//   mbrtowc             decodes UTF-8 (defined in place of the C runtime's own);
//   rename              replaces an existing file, as POSIX's does (the C runtime's refuses):
//                       defined in posix_on_windows.cpp in place of the C runtime's own, since
//                       <cstdio> removes any macro of that name;
//   localtime_r, mkdtemp;
//   sched_getaffinity   the processors the process may run on (its affinity mask, which
//                       covers the first 64 processors: one processor group).
// Windows has no symbolic links the tool follows: lstat is stat, S_ISLNK is never true.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#ifndef ELOOP
#define ELOOP 114
#endif

#include "cli/win/stat_record.h"

typedef struct {
  uint64_t bits[1];
} cpu_set_t;

int orx_win_stat(const char* path, struct orx_win_stat* out);
int orx_win_fstat(int fd, struct orx_win_stat* out);
char* orx_win_realpath(const char* path, char* resolved);
ssize_t orx_win_readlink(const char* path, char* out, size_t size);
struct tm* orx_win_localtime_r(const time_t* t, struct tm* out);
char* orx_win_mkdtemp(char* pattern);
int orx_win_sched_getaffinity(int pid, size_t size, cpu_set_t* set);
int orx_win_cpu_count(const cpu_set_t* set);

#define stat orx_win_stat
#define lstat orx_win_stat
#define fstat orx_win_fstat
#define realpath orx_win_realpath
#define readlink orx_win_readlink
#define localtime_r orx_win_localtime_r
#define mkdtemp orx_win_mkdtemp
#define sched_getaffinity orx_win_sched_getaffinity
#define CPU_COUNT(set) orx_win_cpu_count(set)
// open: no descriptor is inherited by the programs orx starts, and no FIFO waits for a writer.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#ifndef PATH_MAX
#define PATH_MAX 260
#endif
