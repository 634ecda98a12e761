// Fuzz target for the sample codec's decoder. Input: the packed stream itself (18-byte header,
// raw head, samples, raw tail). The decoder stops at the end of the packed data, so header
// counts of any size cost at most one buffer of output beyond it.
//
// The output pieces, progress steps, CRC and error code must equal the reference decoder's, and
// a second decode of the same input on the same decoder must give the same (no state may leak
// from one entry into the next).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "tests/codec/sample_harness.h"
#include "tests/codec/sample_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> packed(data, data + size);
  static SampleHarness* h = new SampleHarness;
  SampleReferenceResult ref = ReferenceSampleDecode(packed);
  for (int round = 0; round < 2; ++round) {
    SampleRun run = h->Decode(packed);
    if (run.error != ref.error || run.output != ref.output || run.pieces != ref.pieces ||
        run.progressSteps != ref.progressSteps || run.crc != ref.crc) {
      fprintf(stderr, "mismatch in round %d: error %u vs %u, output %zu vs %zu bytes\n", round,
              run.error, ref.error, run.output.size(), ref.output.size());
      abort();
    }
  }
  return 0;
}
