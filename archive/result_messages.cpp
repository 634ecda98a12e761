#include "archive/result_messages.h"

#include "platform/platform.h"
#include "resources/language_strings.h"

#include <stdio.h>

namespace {

// The process exit codes.
constexpr uint8_t kExitOk = 0;
constexpr uint8_t kExitWarning = 3;
constexpr uint8_t kExitBadData = 4;
constexpr uint8_t kExitFileAccess = 5;
constexpr uint8_t kExitDiskFull = 6;
constexpr uint8_t kExitMemory = 7;
constexpr uint8_t kExitOther = 8;
constexpr uint8_t kExitCancelled = 9;

// One row for each run of result codes first..last that share an exit code and a message, in
// ascending order; a code in no row exits with kExitOther and gets kLangOtherError. The codes
// below 200 without a name are the system's file errors (not found, path not found, too many
// open files, sharing and lock violations, bad network path...), all "file access".
struct ResultRow {
  uint16_t first, last;
  uint8_t exitCode;
  LanguageString message;
};
constexpr ResultRow kResultRows[] = {
    {kOk, kOk, kExitOk, kLangOtherError},
    {2, 4, kExitFileAccess, kLangOtherError},
    {kErrorFileAccess, kErrorFileAccess, kExitFileAccess, kLangAccessDenied},
    {6, 6, kExitFileAccess, kLangOtherError},
    {kErrorMemory, kErrorMemory, kExitMemory, kLangOutOfMemory},
    {15, 15, kExitFileAccess, kLangOtherError},
    {18, 18, kExitFileAccess, kLangOtherError},
    {100, 100, kExitFileAccess, kLangOtherError},
    {kErrorShortWrite, kErrorShortWrite, kExitDiskFull, kLangDiskFull},
    {103, 105, kExitFileAccess, kLangOtherError},
    {kErrorRunAfter, kErrorRunAfter, kExitOther, kLangRunAfterFailed},
    {150, 152, kExitFileAccess, kLangOtherError},
    {156, 158, kExitFileAccess, kLangOtherError},
    {160, 161, kExitFileAccess, kLangOtherError},
    {kErrorCancelled, kErrorCancelled, kExitCancelled, kLangCancelled},
    {9960, 9960, kExitBadData, kLangOtherError},
    {kErrorEncryptedCrc, kErrorEncryptedCrc, kExitOther, kLangPasswordProtected},
    {kErrorCrc, kErrorCrc, kExitBadData, kLangCrcError},
    {kErrorBadData, kErrorBadData, kExitBadData, kLangBadData},
    {9965, 9966, kExitOther, kLangNotAnArchive},
    {9968, 9968, kExitOther, kLangNotAnArchive},
    {9970, 9970, kExitOther, kLangNotAnArchive},
    {kErrorNoArchive, kErrorNoArchive, kExitOther, kLangNotAnArchive},
    {10000, 10000, kExitWarning, kLangOtherError},
};

const ResultRow* FindRow(uint32_t code) {
  for (const ResultRow& row : kResultRows) {
    if (code < row.first) break;
    if (code <= row.last) return &row;
  }
  return nullptr;
}

// The English texts of the strings kLangCrcError..kLangOtherError.
const char* const kDefaultTexts[] = {
    "CRC-Error.",
    "Access denied.",
    "This file does not seem to be a valid archive.",
    "Insufficient memory.",
    "This archive contains invalid data.",
    "This archive is password protected.",
    "Floppy or disk is full.",
    "Canceled by user.",
    "Could not run '%s'.",
    "Error (%u) in %s.",
};
static_assert(sizeof kDefaultTexts / sizeof kDefaultTexts[0] == kLangOtherError - kLangCrcError + 1,
              "one text for each message");

}  // namespace

int ExitCodeFor(uint32_t code) {
  const ResultRow* row = FindRow(code);
  return row ? row->exitCode : kExitOther;
}

uint32_t ResultMessageIndex(uint32_t code) {
  const ResultRow* row = FindRow(code);
  return row ? row->message : kLangOtherError;
}

const char* DefaultResultText(uint32_t index) {
  if (index < kLangCrcError || index > kLangOtherError) return "";
  return kDefaultTexts[index - kLangCrcError];
}

int FormatResultMessage(char* out, int size, uint32_t code, const char* fileName) {
  if (size <= 0) return 0;
  uint32_t index = ResultMessageIndex(code);
  const char* text = DefaultResultText(index);
  const char* name = fileName ? fileName : "";
  // The platform's formatter, not the C library's: its printf family costs the stub 20 KB.
  if (index == kLangOtherError) return FormatText(out, size, text, (unsigned)code, name);
  if (index == kLangRunAfterFailed) return FormatText(out, size, text, name);
  return FormatText(out, size, "%s", text);
}
