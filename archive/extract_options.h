// The option record that the owner of the reader hands to SetOptions (kind 2) before an
// extraction or a listing. Fields the owner does not set are 0.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

constexpr uint32_t kOptionsExtract = 2;  // the one record kind SetOptions takes

struct ExtractOptions {
  uint32_t size;                    // sizeof(ExtractOptions) as the owner built it
  uint32_t ContinueAfterErrors;     // 1: report an entry's error, clear it and go on
  uint32_t KeepPaths;               // 0: file-name part only; else the stored relative path
  char BasePath[kPathSize];         // with KeepPaths 1: leading part removed from stored names
  char TargetDir[kPathSize];        // where everything goes
  uint32_t ClearArchiveBit;         // 1: extracted files lose the archive attribute
  uint32_t OverwriteWithoutAsking;  // nonzero: replace existing files without AskOverwrite
  uint32_t operationLog;            // never set by this program
  uint32_t IgnoreSignatureFailure;  // 1: a failed signature check (9009) is not an error
};
