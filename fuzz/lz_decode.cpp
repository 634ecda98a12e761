// Fuzz target for the LZ decoder. Input: byte 0 = dictionary code (low 4 bits; codes above 7 must
// be rejected) and options (bit 4: filter header present, bit 5: decode the data a second time as
// a solid entry, bit 6: the entry filter runs on the decoder's second thread, handed 256-byte
// stretches), bytes 1..2 = unpacked size / 4 (little-endian, so at most 256 KiB), then the
// packed stream.
//
// The size is capped because the time per input follows the output: a few bytes of matches
// declare a megabyte as easily as a kilobyte, and the decoder, the filters and the reference
// all pay for every byte. 256 KiB still wraps the windows of 32..128 KiB several times (the
// ring's logic does not depend on its size; the larger windows get their distances and slots).
//
// The output pieces and the error code must equal the reference decoder's.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "tests/codec/lz_harness.h"
#include "tests/codec/reference_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t code = data[0] & 15;
  const uint32_t filterHeader = (data[0] >> 4) & 1;
  const bool twice = (data[0] >> 5) & 1;
  const uint64_t unpacked = (uint64_t)(data[1] | (data[2] << 8)) * 4;
  const uint32_t dictionary = 1u << (code + 15);
  std::vector<uint8_t> packed(data + 3, data + size);

  // One decoder for every input, as an extraction run keeps one for all its entries: a state
  // that leaks from one input into the next shows up against the fresh reference decoder.
  static LzHarness* h = new LzHarness;
  if ((data[0] >> 6) & 1)
    h->SetFilterThread(0, 256);
  else
    h->SetFilterThread(LzDecoder::kFilterThreadFrom, LzDecoder::kFilterThreadStretch);
  ReferenceDecoder reference;
  for (int round = 0; round < (twice ? 2 : 1); ++round) {
    LzRun fast = h->Decode(packed, unpacked, filterHeader, round, dictionary);
    ReferenceEntry e;
    e.unpackedSize = unpacked;
    e.filterHeader = filterHeader;
    e.solid = round;
    e.dictionarySize = dictionary;
    ReferenceResult ref = reference.Decode(packed, e);
    if (fast.error != ref.error || fast.output != ref.output || fast.pieces != ref.pieces) {
      fprintf(stderr, "mismatch in round %d: error %u vs %u, output %zu vs %zu bytes\n", round,
              fast.error, ref.error, fast.output.size(), ref.output.size());
      abort();
    }
  }
  return 0;
}
