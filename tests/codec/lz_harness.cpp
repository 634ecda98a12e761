/*
 * Keeps one decoder alive behind forwarding source and sink members, and gives each decode a fresh
 * in-memory source and sink, so decoder state carries over between entries while recorded results
 * do not.
 */
#include "tests/codec/lz_harness.h"

#include <stdlib.h>

LzHarness::LzHarness() {
  if (!input_.Create(&source_) || !decoder_.Create(&input_, &entry_, &sink_)) abort();
}

LzHarness::~LzHarness() {
  decoder_.Destroy();
  input_.Destroy();
}

LzRun LzHarness::Decode(const std::vector<uint8_t>& packed, uint64_t unpackedSize,
                        uint32_t filterHeader, uint32_t solid, uint32_t dictionarySize,
                        bool padZeros, int cancelAtProgress, int failAtRead) {
  MemorySource source(packed, padZeros);
  MemorySink sink(&entry_);
  source.failAtRead = failAtRead;
  source.sinkForFailure = &sink;
  sink.cancelAtProgress = cancelAtProgress;
  // These targets are locals of this call, so both must be attached again before each DecodeEntry.
  source_.target = &source;
  sink_.target = &sink;
  SetUpEntry(entry_, unpackedSize);
  decoder_.DecodeEntry(filterHeader, solid, dictionarySize);
  LzRun run;
  run.output = sink.output;
  run.pieces = sink.pieces;
  run.progressSteps = sink.progressSteps;
  run.error = sink.error;
  run.crc = entry_.dataCrc;
  run.filterFlags = entry_.filterFlags;
  run.reads = source.reads;
  return run;
}
