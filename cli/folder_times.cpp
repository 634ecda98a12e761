/*
 * Remembers folders met during extraction, then gives them the times stored in the archive. Note
 * has to run for the entries before Apply, which pairs folders with directory entries by stored
 * name and does nothing when none was noted.
 */
#include "cli/folder_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>

#include "cli/archive_listing.h"
#include "cli/options.h"

void FolderTimes::Note(const char* storedName, const char* outPath) {
  std::string native = ForTerminal(outPath);
  for (char& c : native)
    if (c == '\\') c = '/';
  struct stat st;
  if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders_.push_back({storedName, native});
}

void FolderTimes::Apply(const std::string& nativeArchivePath, const std::string& headerPassword) {
  if (folders_.empty()) return;
  ArchiveListing listing =
      ReadArchiveListing(nativeArchivePath, {}, headerPassword.empty() ? nullptr : &headerPassword);
  std::map<std::string, uint32_t> times;
  // Entries with a time of 0 are left out, so a folder stored that way keeps its current time.
  for (const ListedEntry& e : listing.entries)
    if (e.info.dosDateTime && (e.info.attributes & 0x10)) times[e.name] = e.info.dosDateTime;
  // Deepest first: setting a folder's time never touches its parent's, but the order keeps to
  // the rule that a folder is done after everything in it.
  std::sort(folders_.begin(), folders_.end(),
            [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  for (const auto& [name, path] : folders_) {
    auto it = times.find(name);
    if (it == times.end()) continue;
    uint32_t dos = it->second;
    struct tm tm = {};
    // DOS years count from 1980 and tm_year from 1900: 45 + 80 = 125 is 2025. Months become
    // 0-based, and seconds are stored halved.
    tm.tm_year = (int)(dos >> 25) + 80;
    tm.tm_mon = (int)((dos >> 21) & 15) - 1;
    tm.tm_mday = (int)((dos >> 16) & 31);
    tm.tm_hour = (int)((dos >> 11) & 31);
    tm.tm_min = (int)((dos >> 5) & 63);
    tm.tm_sec = (int)(dos & 31) * 2;
    tm.tm_isdst = -1;
    struct timespec t[2];
    // The access time stays as it is; only the modification time is set.
    t[0].tv_nsec = UTIME_OMIT;
    t[1].tv_sec = mktime(&tm);
    t[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), t, 0);
  }
}
