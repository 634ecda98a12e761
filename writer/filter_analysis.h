// Analysis of an entry's bytes: which of the format's filters could pay.
//  - x86 code (PE and ELF executables for i386 and x86-64): the E8 filter;
//  - sampled data with a known layout (PCM WAV audio, uncompressed BMP, PPM/PGM images,
//    uncompressed 8-bit TIFF): the sample region, its sample width and channel count, for
//    multimedia blocks or the entry-wide delta filter (whose exempt count then covers the
//    file's header).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct SampleRegion {
  size_t begin = 0;
  size_t end = 0;
  uint32_t sampleBytes = 1;  // 1 or 2 (16-bit little-endian samples)
  uint32_t channels = 1;     // interleaved channels (bytes per pixel for images)
  bool image = false;
};

struct DataAnalysis {
  bool x86 = false;
  std::vector<SampleRegion> regions;
};

DataAnalysis AnalyseData(const uint8_t* data, size_t n);

// Parameters of one multimedia block.
struct MultimediaParams {
  uint32_t width = 0;      // 0 byte filters, 1 word filter
  uint32_t predictor = 0;  // initial predictor
  uint32_t channels = 1;   // byte-filter channels 1..4
  uint32_t contexts = 1;   // range-coder contexts 1..4
  double bits = 0;         // estimated size of the block's payload
};

// Picks the parameters that code data[0..n) best among the candidates that fit the region;
// effort 0 tries one natural choice, 1 a few, 2 all sensible ones.
MultimediaParams ChooseMultimediaParams(const uint8_t* data, uint32_t n, const SampleRegion& r,
                                        int effort);

// A quick estimate, in bits, of what LZ coding would make of data[0..n) (greedy matches within
// the block and against up to `history` bytes before it, literals at their order-0 entropy).
double EstimateLzBits(const uint8_t* data, uint32_t n, uint32_t history);

