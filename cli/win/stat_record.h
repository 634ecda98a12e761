// What stat reports in orx.exe: the fields the tool reads, with the volume serial number as the
// device and the 64-bit file index as the inode, so that "the same file" means what it does on
// POSIX. Shared by posix_on_windows.h (which maps stat to it) and its implementation (which
// cannot include that header's macros).
#pragma once

#include <stdint.h>
#include <time.h>

struct orx_win_stat {
  uint64_t st_dev;
  uint64_t st_ino;
  unsigned st_mode;
  unsigned st_nlink;
  int64_t st_size;
  time_t st_mtime;
};
