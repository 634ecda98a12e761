// The operating-system services the self-extractor relies on, behind one narrow interface.
//
// platform/win32/ implements it with the real Windows A functions; platform/posix/ is our own
// layer for Linux. Everything above this header speaks the Windows way: narrow strings in the
// ANSI code page (1252), '\' as the path separator, paths of at most 271 characters in 272-byte
// buffers, file times as 100 ns ticks since 1601-01-01 UTC.
//
// On POSIX, paths cross this interface in the Windows form: "\home\me\x.txt" is /home/me/x.txt,
// names are converted between code page 1252 (inside) and UTF-8 (on disk). A Windows drive path
// such as "C:\x" has no meaning there and simply fails to open.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------------------------
// Files. Every wrapper reports failure the same way: the invalid handle or -1.

typedef intptr_t FileHandle;
constexpr FileHandle kInvalidFile = -1;
constexpr size_t kPathSize = 272;  // buffer size of every path: 271 characters and a NUL
// Buffer size of the paths of extracted files and of the stored names they come from: the
// system's own limit, so that a deep tree that fits the file system is neither refused nor cut.
// Windows' A functions take 260 characters; Linux takes 4096 bytes.
#ifdef _WIN32
constexpr size_t kLongPathSize = kPathSize;
#else
constexpr size_t kLongPathSize = 4096;
#endif

// Windows file attributes as stored in archives.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
// A symbolic link (a reparse point): FileGetAttributes and FindFirst report a link itself, with
// this bit and the attributes of what it points to (the archive bit alone when it points
// nowhere), as Windows does. Every reader of this bit treats the name as a link, not a file.
constexpr uint32_t kAttrReparsePoint = 0x400;
constexpr uint32_t kAttrInvalid = 0xFFFFFFFFu;
// The POSIX permissions an archive recorded for an entry, as the output functions take them:
// kModeGiven with the permission bits, or 0 when none were recorded (the system's default then
// applies, with read-only from the attributes). Only the rwx bits are ever applied, and only
// those the user's umask leaves; setuid, setgid and sticky never. Windows takes no notice.
constexpr uint32_t kModeGiven = 0x10000;

// Only the first character of mode counts: 'r' opens an existing file for reading (others may
// read and write it), 'w' creates or replaces a file for writing, 'b' creates or replaces one for
// reading and writing, 'v' opens an existing file for writing. Anything else: kInvalidFile.
FileHandle FileOpen(const char* path, const char* mode);
// Creates a new file for writing and fails if any file, directory or link has that name already
// (no link is followed). Used for temporary names in shared folders.
FileHandle FileCreateNew(const char* path);
int FileClose(FileHandle h);                                  // 1 closed, 0 failed
int32_t FileRead(void* buffer, uint32_t count, FileHandle h);  // bytes read, 0 at end, -1 error
int32_t FileWrite(const void* buffer, uint32_t count, FileHandle h);  // bytes written, -1 error
// FileSeek's origins: position counts from the start, from the current position, from the end.
constexpr int kSeekFromStart = 0;
constexpr int kSeekFromCurrent = 1;
constexpr int kSeekFromEnd = 2;
int64_t FileSeek(FileHandle h, int64_t position, int origin);  // the new position, or -1
int64_t FileTell(FileHandle h);
int64_t FileGetSize(FileHandle h);
int FileDelete(const char* path);                              // 1 deleted
uint32_t FileGetAttributes(const char* path);                  // kAttrInvalid when missing
// 0 ok, else a system error; a link at path is refused (5), never followed.
uint32_t FileSetAttributes(const char* path, uint32_t attributes);
uint32_t FileSetWriteTime(FileHandle h, uint64_t utcFileTime);      // 0 ok, else system error
int DirCreate(const char* path);                               // 1 created
// A folder in which extracted files are made, reached without following any link below the
// target folder: on Linux an open descriptor of it (every name below is looked up relative to
// it, so a folder swapped for a link after the check leads nowhere), on Windows its path.
struct OutputFolder {
  intptr_t descriptor;         // POSIX: the open folder, -1 when none
  char path[kLongPathSize];    // the folder, with a trailing '\'
};
constexpr int kFolderOk = 1;
constexpr int kFolderFailed = 0;     // cannot be made or opened (a file in the way, permission)
constexpr int kFolderLinkMet = -1;   // a folder on the way is a link: its path in offender
// Opens the folder path (no trailing '\'), making what is missing. Its first baseLength
// characters are the target folder, which must exist and is opened as given, links and all;
// every folder behind it is made or entered one at a time, and a link met there is refused.
int FolderOpenBelow(const char* path, size_t baseLength, OutputFolder* out, char* offender,
                    size_t offenderSize);
void FolderClose(OutputFolder* folder);
// The attributes of the opened folder itself (read-only is the only one Linux has), or on Linux
// the permissions of mode (kModeGiven) instead when it has them. 0 done, else a system error.
uint32_t FolderSetAttributes(OutputFolder* folder, uint32_t attributes, uint32_t mode);
// The last-write time of the opened folder itself (UTC). 0 done, else a system error; Windows
// leaves its folders' times as they are (1).
uint32_t FolderSetWriteTime(OutputFolder* folder, uint64_t utcFileTime);
// Creates the new file name in the folder for writing; fails if any file, folder or link has
// that name already, without following it.
FileHandle FileCreateNewIn(OutputFolder* folder, const char* name);
int FileDeleteIn(OutputFolder* folder, const char* name);  // 1 deleted
// Closes h, a file made by FileCreateNewIn as tempName and written, with the attributes given
// (read-only among them; on Linux the permissions of mode instead, when it has them) and puts
// it in the place of name in the same folder: whatever name
// is, a file, a link, one name of a hard-linked file, is replaced itself, never followed or
// written into, and stays as it was when the replacement fails. 1 done; 0 with the file still
// at tempName.
int FileCommitIn(OutputFolder* folder, FileHandle h, const char* tempName, const char* name,
                 uint32_t attributes, uint32_t mode);
// 1 when path (its last name not followed when it is a link) names the file open as h.
int FileIsOpenFile(const char* path, FileHandle h);
// The file being written under a temporary name in folder, or none (name null): a process
// stopped by a signal (SIGINT, SIGTERM, SIGHUP) removes it before ending, unless it handles that
// signal itself. Windows has nothing to do.
void FileSetPendingTemp(const OutputFolder* folder, const char* name);
// Fills out with random bytes from the system, for names no other user can guess.
void FillRandom(void* out, size_t n);
// 1 when the folder path lies in a folder every user may write to (the sticky bit set, as in
// /tmp) and path or one of its folders below that one exists and belongs to another user, who
// may have prepared it: the first such folder is in offender. 0 on Windows.
int FolderPreparedByOther(const char* path, char* offender, size_t size);

// A WIN32_FIND_DATAA-shaped record: what a find-first reports about one file.
struct FindRecord {
  uint32_t attributes;
  uint64_t creationTime;
  uint64_t accessTime;
  uint64_t writeTime;  // UTC file time
  uint64_t size;
  char name[260];
  char shortName[14];
};
// Looks up one file or directory by its full path; 1 and the record when it exists.
int FindFirst(const char* path, FindRecord* out);

// ---------------------------------------------------------------------------------------------
// Time. File times are 100 ns units since 1601-01-01 UTC.

struct CalendarTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
// MS-DOS date (bits 15..9 year-1980, 8..5 month, 4..0 day) and time (15..11 hour, 10..5 minute,
// 4..0 seconds/2) to a file time in the same (local) reckoning. 0 for an impossible date.
int DosDateTimeToFileTime(uint16_t date, uint16_t time, uint64_t* out);
int FileTimeToDosDateTime(uint64_t fileTime, uint16_t* date, uint16_t* time);
int LocalFileTimeToUtc(uint64_t local, uint64_t* utc);
int UtcFileTimeToLocal(uint64_t utc, uint64_t* local);
int FileTimeToCalendar(uint64_t fileTime, CalendarTime* out);
uint64_t CurrentUtcFileTime();
// The user's locale: long date ("Friday, 18 December 2026") and time ("15:40" or "15:40:12").
int FormatLongDate(uint64_t localFileTime, char* out, int size);
int FormatTimeOfDay(uint64_t localFileTime, int withSeconds, char* out, int size);

// ---------------------------------------------------------------------------------------------
// Places.

int GetModulePath(char* out, int size);      // the program's own file; 0 on failure
int GetTempFolder(char* out, int size);      // ends with '\'
int GetCurrentFolder(char* out, int size);   // no trailing '\' (except a root)
int SetCurrentFolder(const char* path);      // 1 on success
int GetSystemFolder(char* out, int size);    // GetSystemDirectory
int GetWindowsFolder(char* out, int size);   // GetWindowsDirectory
// A shell folder by its CSIDL number (0x05 documents, 0x1C local app data, 0x24 Windows,
// 0x25 system, 0x26 program files, 0x2B common program files). 1 with the path, or 0.
int GetShellFolder(int csidl, char* out, int size);

// Registry, read only. root: kRegLocalMachine or kRegCurrentUser. 1 with the value, else 0.
// POSIX has no registry: always 0, so every fallback yields its default.
constexpr int kRegLocalMachine = 1;
constexpr int kRegCurrentUser = 2;
int RegistryQueryString(int root, const char* subkey, const char* name, char* out, int size);

// ---------------------------------------------------------------------------------------------
// Text in code page 1252.

// INI profile reader: case-insensitive section and key, blanks around key and value dropped,
// value cut to size-1 characters. Returns the length copied into out (def when missing).
int ReadProfileString(const char* section, const char* key, const char* def, char* out,
                      int size, const char* path);
void CharUpperText(char* text);
char CharUpper1252(char c);
const char* CharNextPtr(const char* p);                 // never past the terminator
const char* CharPrevPtr(const char* start, const char* p);  // never before start
// Converts OEM (code page 437) text to ANSI in place; len bytes (or up to the NUL when len < 0).
void OemToAnsiInPlace(char* text, int len);
// UTF-16LE bytes to ANSI; writes at most outSize-1 bytes and a NUL; returns characters written.
int Utf16ToAnsi(const uint8_t* src, int srcBytes, char* out, int outSize);

// printf-like formatting (at most 1024 characters out, like the system's): %s text, %u and %lu
// unsigned decimal, %d, %ld signed decimal, %% a percent sign. Returns the length.
int FormatText(char* out, int size, const char* format, ...);
// Message formatting: %1 .. %9 insert args[n-1] as text, %n!d! (or !u!) as a number held in
// the argument slot; %% is a percent sign. Returns the length.
int FormatMessageText(char* out, int size, const char* format, const uintptr_t* args);

// ---------------------------------------------------------------------------------------------
// User interface pieces that every front end shares.

constexpr uint32_t kBoxOk = 0x0;
constexpr uint32_t kBoxOkCancel = 0x1;
constexpr uint32_t kBoxYesNo = 0x4;
constexpr uint32_t kBoxIconQuestion = 0x20;
constexpr uint32_t kBoxIconInformation = 0x40;
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;
// A message box; caption none means the system's default caption. Returns the button's id.
// POSIX writes the message to the terminal.
int ShowMessageBox(intptr_t owner, const char* text, const char* caption, uint32_t style);
// Starts a program with the "open" verb, without waiting. Above 32: started.
intptr_t OpenProgram(intptr_t owner, const char* path, const char* arguments);

// ---------------------------------------------------------------------------------------------
// Threads. The extraction decodes independent streams on worker threads that only read packed
// data and decode into memory; everything that touches the user or the output stays on the
// thread that created the gate (the main thread).

typedef void (*ThreadFunction)(void* argument);
// Starts function(argument) on a new thread: its handle, or 0 when none could be made.
intptr_t ThreadStart(ThreadFunction function, void* argument);
// Waits until the thread has ended and releases its handle.
void ThreadJoin(intptr_t thread);
// The processors the process may run on, at least 1.
uint32_t ProcessorCount();
// The text of the environment variable name into text (size bytes with its terminating zero):
// false when it is not set or does not fit.
bool EnvironmentText(const char* name, char* text, uint32_t size);

// A lock and a wake-up shared by the threads of one piece of work. The thread that creates it is
// the main thread: while it waits, the window messages of its thread are handled (Windows), so
// that a dialog stays painted and a click on Cancel arrives, as in the progress callbacks.
struct ThreadGate;
ThreadGate* GateCreate();  // none when the system refuses
void GateDestroy(ThreadGate* gate);
void GateLock(ThreadGate* gate);
void GateUnlock(ThreadGate* gate);
// With the lock held: lets it go until another thread calls GateWakeAll (or a moment passes),
// then takes it again. The caller looks at what it waits for again, whatever woke it.
void GateWait(ThreadGate* gate);
void GateWakeAll(ThreadGate* gate);
// Handles every window message waiting for the calling thread (nothing on POSIX).
void PumpThreadMessages();
