#include "archive/result_messages.h"

#include "platform/platform.h"

#include <stdio.h>

namespace {

// The language strings that tell the user about a result (see ResultMessageIndex).
constexpr uint8_t kMessageCrc = 35;
constexpr uint8_t kMessageAccessDenied = 36;
constexpr uint8_t kMessageNotAnArchive = 37;
constexpr uint8_t kMessageMemory = 38;
constexpr uint8_t kMessageBadData = 39;
constexpr uint8_t kMessagePassword = 40;
constexpr uint8_t kMessageDiskFull = 41;
constexpr uint8_t kMessageCancelled = 42;
constexpr uint8_t kMessageRunAfter = 43;
constexpr uint8_t kMessageOther = 44;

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
// ascending order; a code in no row exits with kExitOther and gets kMessageOther. The codes
// below 200 without a name are the system's file errors (not found, path not found, too many
// open files, sharing and lock violations, bad network path...), all "file access".
struct ResultRow {
  uint16_t first, last;
  uint8_t exitCode, message;
};
constexpr ResultRow kResultRows[] = {
    {kOk, kOk, kExitOk, kMessageOther},
    {2, 4, kExitFileAccess, kMessageOther},
    {kErrorFileAccess, kErrorFileAccess, kExitFileAccess, kMessageAccessDenied},
    {6, 6, kExitFileAccess, kMessageOther},
    {kErrorMemory, kErrorMemory, kExitMemory, kMessageMemory},
    {15, 15, kExitFileAccess, kMessageOther},
    {18, 18, kExitFileAccess, kMessageOther},
    {100, 100, kExitFileAccess, kMessageOther},
    {kErrorShortWrite, kErrorShortWrite, kExitDiskFull, kMessageDiskFull},
    {103, 105, kExitFileAccess, kMessageOther},
    {kErrorRunAfter, kErrorRunAfter, kExitOther, kMessageRunAfter},
    {150, 152, kExitFileAccess, kMessageOther},
    {156, 158, kExitFileAccess, kMessageOther},
    {160, 161, kExitFileAccess, kMessageOther},
    {kErrorCancelled, kErrorCancelled, kExitCancelled, kMessageCancelled},
    {9960, 9960, kExitBadData, kMessageOther},
    {kErrorEncryptedCrc, kErrorEncryptedCrc, kExitOther, kMessagePassword},
    {kErrorCrc, kErrorCrc, kExitBadData, kMessageCrc},
    {kErrorBadData, kErrorBadData, kExitBadData, kMessageBadData},
    {9965, 9966, kExitOther, kMessageNotAnArchive},
    {9968, 9968, kExitOther, kMessageNotAnArchive},
    {9970, 9970, kExitOther, kMessageNotAnArchive},
    {kErrorNoArchive, kErrorNoArchive, kExitOther, kMessageNotAnArchive},
    {10000, 10000, kExitWarning, kMessageOther},
};

const ResultRow* FindRow(uint32_t code) {
  for (const ResultRow& row : kResultRows) {
    if (code < row.first) break;
    if (code <= row.last) return &row;
  }
  return nullptr;
}

// The English texts of the strings kMessageCrc..kMessageOther.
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
static_assert(sizeof kDefaultTexts / sizeof kDefaultTexts[0] == kMessageOther - kMessageCrc + 1,
              "one text for each message");

}  // namespace

int ExitCodeFor(uint32_t code) {
  const ResultRow* row = FindRow(code);
  return row ? row->exitCode : kExitOther;
}

uint32_t ResultMessageIndex(uint32_t code) {
  const ResultRow* row = FindRow(code);
  return row ? row->message : kMessageOther;
}

const char* DefaultResultText(uint32_t index) {
  if (index < kMessageCrc || index > kMessageOther) return "";
  return kDefaultTexts[index - kMessageCrc];
}

int FormatResultMessage(char* out, int size, uint32_t code, const char* fileName) {
  if (size <= 0) return 0;
  uint32_t index = ResultMessageIndex(code);
  const char* text = DefaultResultText(index);
  const char* name = fileName ? fileName : "";
  // The platform's formatter, not the C library's: its printf family costs the stub 20 KB.
  if (index == kMessageOther) return FormatText(out, size, text, (unsigned)code, name);
  if (index == kMessageRunAfter) return FormatText(out, size, text, name);
  return FormatText(out, size, "%s", text);
}
