// Path helpers. Paths are NUL-terminated ANSI strings with '\' as separator; every result that is
// a piece of a path is copied into a caller's buffer of kPathSize (272) bytes. Walks step with
// CharNextPtr/CharPrevPtr so a double-byte character is never split.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

void ToUpper(char* text);
// Appends '\' when the path is not empty, shorter than 271 characters (so the result still
// fits its 272-byte buffer) and does not end with one.
void AddTrailingBackslash(char* path);
// Removes a final '\' from a path of at least 4 characters, so "C:\" keeps its backslash.
void RemoveTrailingBackslash(char* path);
// The last '.' of the path's file name, or nullptr.
const char* FindExtension(const char* path);
// Replaces everything from the last '.' by ext (cuts when ext is empty); appends ext when the path
// has no '.'. The result is cut to 271 characters.
void ReplaceExtension(char* path, const char* ext);
// After the last '\'; otherwise after the first ':'; otherwise the whole path.
const char* FileNamePointer(const char* path);
void FileNamePart(const char* path, char* out);
// The text before the file name, with its trailing '\'; empty when the name starts the path.
void DirectoryPart(const char* path, char* out);
// 1 for "X:\", "\" alone, "\\server" and "\\server\share" with no further '\'.
int IsRoot(const char* path);
// Cuts the path at its last separator; a leading "\" or "\\" is never cut, a drive keeps "X:" or
// "X:\". 0 when nothing can be removed.
int RemoveLastComponent(char* path);
// The root of a path (by repeated RemoveLastComponent): 1 with it in out, or 0 with out empty.
int GetRoot(const char* path, char* out);
// The path without its root: C:\dir\a -> dir\a, \dir\a -> dir\a, \\srv\share\dir\a -> \dir\a.
void StripRoot(const char* path, char* out);
// Index of the n-th '\' (1-based) and the count found; with fewer, the path length and the count.
uint32_t NthBackslash(const char* path, uint32_t n, uint32_t* found);
// Copies at most size-1 bytes and terminates; the one bounded copy every helper uses.
void CopyText(char* out, const char* text, size_t size);
// Appends text to out (a buffer of size bytes), cutting what does not fit.
void AppendText(char* out, const char* text, size_t size);
