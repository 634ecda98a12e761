// File helpers above the platform's wrappers: folders, output files, temporary names, times,
// attributes and aligned memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

int DirectoryExists(const char* path);  // 1 when it exists with the directory attribute
int FileExists(const char* path);       // 1 when it exists and is not a directory
// Creates every missing folder of path (no trailing '\'): C:\a\b creates C:\a then C:\a\b;
// \\srv\share\a\b creates \\srv\share\a then \\srv\share\a\b. 1 on success.
int CreateDirectoryTree(const char* path);
int CreateDirectoryFor(const char* path);  // the same after removing a trailing '\'
// Creates the folders of path's directory part, clears the attributes of a file in the way, and
// creates (replacing) the file for writing. 1 with *out valid.
int CreateOutputFile(FileHandle* out, const char* path);
// Picks "(directory of path)\(16 random hexadecimal digits)(suffix)" and creates it
// exclusively, so no other user can plant a file or link there between the choice and the
// creation, nor guess the name beforehand; a name that is taken makes it draw again, a bounded
// number of times. 1 with the name in out (outSize bytes) and the file created empty: left open
// for writing in *handle when handle is given, closed otherwise. 0 when the folder cannot take
// a new file or the name does not fit.
int MakeTempName(const char* path, const char* suffix, char* out, FileHandle* handle = nullptr,
                 size_t outSize = kPathSize);
// 16 random hexadecimal digits followed by suffix, in out (17 + strlen(suffix) bytes).
void RandomName(char* out, const char* suffix);
// The last-write time from an MS-DOS date and time in local time. 0 ok, else a system error.
uint32_t SetTimeFromDos(FileHandle h, uint16_t date, uint16_t time);
// An MS-DOS date and time (date in the high 16 bits) in local time as a UTC file time; 0 for an
// impossible one.
int DosDateTimeToUtc(uint32_t dosDateTime, uint64_t* utc);
uint32_t ResetAttributes(const char* path);  // attributes = archive only

