// The output of one extracted file, made so that nothing outside the target folder can be
// written through a name an attacker prepared inside it, and so that a file is replaced only by
// a complete, checked one.
//
// Folders below the target folder are made one at a time; a name met on the way that is a link
// (or a file) is never entered, so a link planted as a folder of an entry's path cannot lead the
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
  FileHandle handle;             // kInvalidFile when no file is open
  char tempPath[kLongPathSize];  // where the data is written
  char finalPath[kLongPathSize];
};

// Outcome of MakeFoldersBelow and OpenOutputFile.
constexpr int kOutputOk = 1;
constexpr int kOutputFailed = 0;     // cannot be created (a file in the way, no permission)
constexpr int kOutputLinkInPath = -1;  // a folder of the path is a link: its path in *offender

// Makes every missing folder of path (a folder, no trailing '\') after its first baseLength
// characters, the target folder, which is made as it is. offender: kLongPathSize bytes.
int MakeFoldersBelow(const char* path, size_t baseLength, char* offender);
// Makes the folders of finalPath's folder as MakeFoldersBelow does and a new file for the data.
int OpenOutputFile(OutputFile* out, const char* finalPath, size_t baseLength, char* offender);
// Gives the written file its last-write time (an MS-DOS date and time, 0 for none) and its
// attributes and puts it in the place of the final name. 1 done; 0 with the file removed.
int CommitOutputFile(OutputFile* out, uint32_t dosDateTime, uint32_t attributes);
// Closes and removes the file written so far; the final name is left as it was.
void DiscardOutputFile(OutputFile* out);
