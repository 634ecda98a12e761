// The per-entry decoding state shared by the extraction loop, the packed input, the decoders and
// the signature check. Cleared to zero at the start of every entry.
#pragma once

#include <stdint.h>

struct EntryRecord {
  uint32_t dataCrc;          // running CRC-32 register of the output, starts at 0xFFFFFFFF
  uint32_t lastStepBytes;    // size of the last progress step
  uint64_t bytesDone;        // bytes produced so far, as progress counts them
  uint64_t bytesOut;         // bytes handed to the output (raw copies of the sample codec too)
  uint64_t unpackedSize;     // the header's UnpackedSize (whole file for split entries)
  int64_t packedLeft;        // packed bytes left in the current volume
  uint64_t bytesLeft;        // bytes left to write
  uint32_t filterFlags;      // output filter flags, set by the LZ decoder
  uint32_t e8Position;       // position counter of the E8 filter
  uint32_t e8FileSize;       // low 32 bits of the unpacked size, for the E8 filter
};
