// The x86 call filter. The compressor replaces the 32-bit displacement after each 0xE8 (CALL) byte
// by an absolute target, which repeats far more often; this undoes it on each output piece.
#pragma once

#include <stdint.h>

#include "codec/entry_record.h"

// Runs on one output piece of n bytes. State: the entry record's E8 position (bytes of the entry
// already passed through) and E8 file size (low 32 bits of the unpacked size).
//
// Pieces under 256 bytes are passed over untranslated. Otherwise, for i < n - 7 with buffer[i] =
// 0xE8 and a = the signed little-endian value at i + 1 (not 0x80000000 or 0x7FFFFFFF), p = the
// byte's offset in the entry: 0 < a < size gives a - p; 0 < -a < p gives a + size; then i skips
// the four value bytes in every case. The last 7 bytes of a piece are never examined.
void E8Filter(uint8_t* buffer, uint32_t n, EntryRecord& entry);
