// The record into which the archive reader reads every block: one file or directory entry, or
// one of the other blocks (is entry = 0). The caller supplies the name buffer.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

struct EntryInfo {
  char* name;                    // caller's buffer of nameCapacity bytes; NUL-terminated
  uint32_t nameCapacity;         // kPathSize unless the caller gave a larger buffer
  uint32_t nameLength;           // stored name length, cut to fit (the cleaned name may be shorter)
  uint32_t nameTooLong;          // the stored name did not fit: name holds its start only
  uint64_t packedSize;           // PackedSize (low half only without FHF_LARGE)
  uint64_t unpackedSize;         // UnpackedSize
  uint32_t dosDateTime;          // DosDateTime: date in the high 16 bits, time in the low 16
  uint32_t attributes;           // Windows file attributes
  uint32_t version;              // VersionByte: version * 10
  uint32_t dataCrc;              // DataCrc
  uint32_t infoCode;             // InfoCode
  uint32_t method;               // Method
  int32_t commentLength;         // entry comment length in characters, 0 = none
  char* commentText;             // owned entry comment, or none
  uint32_t cipherKind;           // 1 FHF_ENCRYPTED, 2 FHF_ENCRYPTED_ALT, 0 plain
  uint32_t isEntry;              // 1 for file and directory headers
  uint32_t methodCode;           // set by the listing: 0, 27 (methods 1-3), 28 (4), 29 (5), 21
  uint64_t headerOffset;         // archive offset of the entry's first header byte
  uint32_t flags;                // the header's flags
  uint32_t type;                 // block type letter
  uint32_t filterHeaderPresent;  // FilterHeaderPresent
  uint32_t headerSize;           // on-disk size of header, extension chain and comment block
  uint32_t headerCrc;            // HeaderCrc
  uint32_t posixMode;            // from a permission record: kModeGiven | its bits; else 0
};

// Clears the record and points it at nameBuffer (capacity bytes), which becomes the empty name.
void InitEntryInfo(EntryInfo* entry, char* nameBuffer, uint32_t capacity = kPathSize);
// Releases the owned comment text, if any.
void ReleaseEntryComment(EntryInfo* entry);
