/*
 * Feeds packed entries one by one to a decoder that lives as long as the harness, by pointing its
 * permanent source and sink at in-memory ones made for each call.
 */
#include "tests/codec/sample_harness.h"

#include <stdlib.h>

SampleHarness::SampleHarness() {
  if (!input_.Create(&source_) || !decoder_.Create(&input_, &entry_, &sink_)) abort();
}

SampleHarness::~SampleHarness() {
  decoder_.Destroy();
  input_.Destroy();
}

SampleRun SampleHarness::Decode(const std::vector<uint8_t>& packed, uint64_t unpackedSize,
                                int cancelAtProgress, bool padZeros) {
  MemorySource source(packed, padZeros);
  SetUpEntry(entry_, unpackedSize);
  MemorySink sink(&entry_);
  sink.cancelAtProgress = cancelAtProgress;
  // Both targets are locals that die on return, so they must be set again before each DecodeEntry.
  source_.target = &source;
  sink_.target = &sink;
  decoder_.DecodeEntry();
  SampleRun run;
  run.output = sink.output;
  run.pieces = sink.pieces;
  run.progressSteps = sink.progressSteps;
  run.error = sink.error;
  run.crc = entry_.dataCrc;
  run.bytesDone = entry_.bytesDone;
  return run;
}
