// The output of one extracted file, made so that nothing outside the target folder can be
// written through a name an attacker prepared inside it, and so that a file is replaced only by
// a complete, checked one.
//
// Folders below the target folder are made or entered one at a time without following links
// (OutputFolder, platform.h), so a link planted as a folder of an entry's path cannot lead the
// entry elsewhere. The data goes to a new file of an unpredictable name in the entry's folder,
// created exclusively (no link or file of that name can be waiting for it). Only when the data
// has passed its check does that file, with its time and attributes, take the place of the final
// name; whatever stood there (an old file, a link, one name of a hard-linked file) is replaced as
// a name, never followed or written into. On any failure the new file goes and the old one is
// untouched.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

struct OutputFile {
  FileHandle handle;    // kInvalidFile when no file is open
  OutputFolder folder;  // where it is made
  uint32_t mode;        // the permissions of its entry (platform.h: kModeGiven), or 0
  char tempName[32];    // its name while the data is written
  char name[kLongPathSize];
};

// Makes the folder path (no trailing '\') and every missing folder on its way after its first
// baseLength characters (the target folder, which is made as it is). With writable set the
// folder gets attributes, never read-only (on Linux: its owner may write into it, also when it
// was there already, read-only from an earlier extraction): it must take what goes into it,
// and its own time, attributes and permissions come at the end (deferred_folders.h).
// kFolderOk, kFolderFailed, or kFolderLinkMet with the link in offender (kLongPathSize bytes).
int MakeFolderBelow(const char* path, size_t baseLength, int writable, uint32_t attributes,
                    char* offender);
// Makes the folders of finalPath as MakeFolderBelow does and a new file for the data. Returns
// as MakeFolderBelow.
int OpenOutputFile(OutputFile* out, const char* finalPath, size_t baseLength, char* offender);
// Gives the written file its last-write time (an MS-DOS date and time), its attributes and the
// permissions of out->mode, and puts it in the place of the final name. 1 done; 0 with the file
// removed.
int CommitOutputFile(OutputFile* out, uint32_t dosDateTime, uint32_t attributes);
// Closes and removes the file written so far; the final name is left as it was.
void DiscardOutputFile(OutputFile* out);
