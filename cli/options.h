// Small helpers shared by the orx commands: option parsing, paths between the Linux file system
// and the reader's form, and reporting results.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Exit code for a command line the program cannot make sense of.
constexpr int kExitUsage = 2;

// Thrown for bad command lines; main prints the message and a hint to --help.
struct UsageError {
  std::string message;
};

// Reads "--name=value" or "--name value" / "-x value" at args[i]; advances i past the value.
// Returns false when args[i] is not that option.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const char* shortName,
               const char* longName, std::string* value);
// "123", "64k", "10M", "2G" (powers of 1024). Throws UsageError.
uint64_t ParseSize(const std::string& text, const char* what);
uint64_t ParseNumber(const std::string& text, const char* what);

// A native path (UTF-8, '/') in the reader's form (code page 1252, '\'); throws UsageError when
// it does not fit in 271 characters or has characters 1252 cannot hold.
std::string ReaderPath(const std::string& nativePath);

// Reads the whole regular file at path; false with the system's reason ("No such file or
// directory", "Is a directory", ...) otherwise.
bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason);
// "cannot open PATH: REASON" when the archive at path cannot be opened for reading (or is a
// folder), "" when it can.
std::string OpenFailure(const std::string& path);

// Exit code of a wrong password, as the stub's: other errors.
constexpr int kExitWrongPassword = 8;
// Prints "orx: wrong password for ..." (what: "the files of ARCHIVE", "the directory of
// ARCHIVE") and returns kExitWrongPassword.
int ReportWrongPassword(const std::string& what);

// Prints "orx: <message for code>" to stderr and returns the exit code for code.
int ReportResult(uint32_t code, const std::string& archivePath);

// Text from the archive (1252) for the terminal (UTF-8), control characters escaped
// (safe_names.h): ForTerminal for one line of text, PathForTerminal for a stored path or a path in the
// reader's form (its '\' separators stay single where they can). ForJson: the text as it is, for
// JsonString, which escapes in JSON's own way.
std::string ForTerminal(const char* ansi);
std::string PathForTerminal(const char* ansi);
std::string CommentForTerminal(const char* ansi);  // lines and tabs kept
std::string ForJson(const char* ansi);
// A JSON string literal of UTF-8 text; control characters (C0, DEL, C1) as \u escapes.
std::string JsonString(const std::string& utf8);
// "2025-01-31 14:05:06" of an MS-DOS date and time, or "" for 0.
std::string DosDateTimeText(uint32_t dos, char dateTimeSeparator = ' ');
// D R H S A letters of the attributes, '.' where a bit is clear.
std::string AttributeLetters(uint32_t attributes);
