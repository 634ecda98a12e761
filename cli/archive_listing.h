// Reading an archive's list and information through the reader, for orx l and orx i.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "archive/archive_info.h"
#include "archive/entry_info.h"

struct ListedEntry {
  EntryInfo info;     // name and commentText point into the strings below
  std::string name;   // as stored (code page 1252, '\')
  std::string comment;
};

struct ArchiveListing {
  uint32_t error = 0;       // the reader's error code after opening, or after listing
  bool opened = false;      // the archive was found (the list may still end early with error)
  std::vector<ListedEntry> entries;
  ArchiveInfo info{};
  bool hasComment = false;
  std::string comment;      // archive comment (1252)
  bool isSigned = false;    // the archive claims a signature (checked: info.signature; a
                            // failed check leaves its code in error)
  bool cutShort = false;    // the file ends where a block was due: no end block (error 9964)
  bool passwordRefused = false;  // the directory's password was wrong, and there was no one
                                 // to ask again (error then says cancelled)
};

// Lists every entry that matches the masks (default "*.*") of the archive at nativePath.
// headerPassword: the password of an encrypted directory; without it (or when it is wrong) the
// password is asked on the terminal, unless ask is false.
ArchiveListing ReadArchiveListing(const std::string& nativePath,
                                  const std::vector<std::string>& masks = {},
                                  const std::string* headerPassword = nullptr, bool ask = true);
