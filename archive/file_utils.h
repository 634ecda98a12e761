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
// Picks "(directory of path)\(decimal number)(suffix)" and creates it exclusively, trying the
// next number while a file of that name exists, so no other user can plant a file or link there
// between the choice and the creation. 1 with the name in out (272 bytes) and the file created
// empty: left open for writing in *handle when handle is given, closed otherwise. 0 when the
// folder cannot take a new file.
int MakeTempName(const char* path, const char* suffix, char* out, FileHandle* handle = nullptr);
// The last-write time from an MS-DOS date and time in local time. 0 ok, else a system error.
uint32_t SetTimeFromDos(FileHandle h, uint16_t date, uint16_t time);
uint32_t ResetAttributes(const char* path);  // attributes = archive only

// n bytes aligned to 16; AlignedFree(nullptr) is ignored.
void* AlignedAlloc(size_t n);
void AlignedFree(void* p);
void FillWords(void* p, uint32_t value, size_t count);
void ZeroWords(void* p, size_t bytes);
