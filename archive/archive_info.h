// What GetArchiveInfo reports about an archive after listing it.
#pragma once

#include <stdint.h>

#include "archive/signature_info.h"

struct ArchiveInfo {
  int32_t versionMajor;     // highest VersionByte of the listed files / 10 (1 when none)
  int32_t versionMinor;     // ... and its remainder (1 when none)
  uint32_t dictionaryKiB;   // dictionary of the first entry
  uint32_t comments;        // bit 0 archive comment, bit 1 a listed file has a comment
  uint32_t recoveryValue;   // from a recovery block, else 0
  uint32_t encrypted;       // a listed file has cipher kind 1
  uint32_t solid;           // MHF_SOLID
  uint32_t infoCode;        // InfoCode of the last listed file; 3 when there is none
  uint32_t fileCount;       // listed files (entries without the directory attribute)
  uint64_t packedTotal;
  uint64_t unpackedTotal;
  int32_t ratio;            // packed * 100 / unpacked, 0 when unpacked is 0
  SignatureInfo signature;
  uint32_t headersEncrypted;
  uint32_t multiVolume;
};

constexpr uint32_t kInfoCodeNoFiles = 3;
