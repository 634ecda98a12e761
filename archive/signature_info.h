// The result of the signature check, kept in the archive state and copied into ArchiveInfo.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

struct SignatureInfo {
  uint32_t valid;            // 1 after a successful verification
  char signer[kPathSize];    // the signer's name
  uint64_t signedAt;         // signing time, UTC file time
};
