// The sample codec's compressor (method 5): PCM sound data as the sample decoder reads it
// (codec/sample_decoder.cpp describes the stream). The bytes in front of the samples (a WAV
// header) and behind them travel as raw bytes.
//
// 16-bit data goes in blocks of 384 samples per channel (a shorter last block), each sent whole
// or in halves of halves down to 48 where that is smaller; for each block and channel the
// predictor mode (0..4) and Rice parameter (0..15), and for stereo the mid/side mode (0..2),
// that give the fewest bits are chosen. 8-bit data goes through the decoder's own
// adaptive byte filter, and its residuals are coded with one Huffman table per block, or one per
// channel for stereo where that is smaller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <vector>

#include "writer/archive_writer.h"

// Where the samples of a PCM WAV file are: format tag 1, 8 or 16 bits, 1 or 2 channels.
struct WavLayout {
  uint32_t channels = 0;
  uint32_t bits = 0;
  size_t dataOffset = 0;  // first byte of the sample data
  size_t dataBytes = 0;   // bytes of the data chunk that are in the file
};
// False when the bytes are not such a file (or its chunks run out of the file before "data").
bool ParsePcmWav(const uint8_t* data, size_t size, WavLayout* layout);

// The samples of a stream: head bytes first, then up to dataBytes of samples. The count is
// rounded down to what the variant decodes (whole frames; for 16-bit mono no last block of a
// single sample; for 8-bit stereo an even count); everything after it is the tail.
struct SampleLayout {
  uint32_t head = 0;
  size_t dataBytes = 0;
  uint32_t channels = 1;  // 1 or 2
  uint32_t bits = 16;     // 8 or 16
};

// Choices the compressor would otherwise make by size; the tests use them to reach every form
// of the stream. -1 = choose.
struct SampleEncoderOptions {
  int predictorMode = -1;   // 16-bit: 0..4 for every block and channel
  int riceParameter = -1;   // 16-bit: 0..15
  int stereoMode = -1;      // 16-bit stereo: 0..3
  int separateTables = -1;  // 8-bit stereo: 0 or 1
  uint32_t wordBlock = 384;   // 16-bit: samples per channel and block, 1..384
  bool splitBlocks = true;    // 16-bit: a full block may go as halves (down to 48) if smaller
  uint32_t byteBlock = 0;     // 8-bit: bytes (mono) or frames (stereo) per block; 0 = the default
};

// The method-5 stream of data[0..size). Throws WriterError for sizes the format cannot hold
// (counts are 32-bit, the raw counts signed: below 2 GiB) or a layout outside the data.
std::vector<uint8_t> EncodeSampleStream(const uint8_t* data, size_t size, const SampleLayout& layout,
                                        const SampleEncoderOptions& options = {});

// The 18 header bytes at the start of a stream, which count in the entry's CRC (the decoder
// feeds them to it) although they are not output.
std::vector<uint8_t> SampleStreamHeader(const std::vector<uint8_t>& stream);

// The stream of a PCM WAV file, or nothing when the data is not one (or too large).
std::optional<std::vector<uint8_t>> EncodeWavStream(const uint8_t* data, size_t size);

// An encoder that codes PCM WAV files with the sample codec where that comes out smaller than
// what fallback makes of them (always: every PCM WAV file), and everything else with fallback
// (none: stored). With solid (the fallback makes solid streams) it gives every entry to the
// fallback, since a method-5 entry would leave a gap in the solid stream, but it marks WAV files
// to stand alone (EntryEncoder::StandsAlone): among solid groups each of them is then a stream of
// its own (NewStream, not solid), where the sample codec may take it.
std::unique_ptr<EntryEncoder> MakeSampleEntryEncoder(std::unique_ptr<EntryEncoder> fallback,
                                                     bool always = false, bool solid = false);
