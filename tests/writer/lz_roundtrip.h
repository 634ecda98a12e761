// Decodes what the compressor wrote with the real LZ decoder, in memory, keeping the decoder
// alive between entries so that solid streams continue as they do in an archive.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "archive/crc32.h"
#include "codec/lz_decoder.h"
#include "tests/codec/codec_test_support.h"
#include "writer/lz_encoder.h"

struct DecodedEntry {
  std::vector<uint8_t> output;
  uint32_t error = 0;
  uint32_t filterFlags = 0;
};

class LzRoundTrip {
 public:
  LzRoundTrip();
  ~LzRoundTrip();
  // The decoder's filter thread (where the build has one) for entries of at least fromBytes,
  // handed the output in stretches of stretchBytes.
  void SetFilterThread(uint64_t fromBytes, uint32_t stretchBytes) {
    decoder_.SetFilterThread(fromBytes, stretchBytes);
  }
  // Decodes one entry with the header values the compressor reported.
  DecodedEntry Decode(const LzEntryResult& r, uint64_t unpackedSize);
  // Decodes a raw stream with explicit header values.
  DecodedEntry DecodeRaw(const std::vector<uint8_t>& packed, uint64_t unpackedSize,
                         uint32_t filterHeader, uint32_t solid, uint32_t dictionarySize);

 private:
  EntryRecord entry_{};
  MemorySource source_;
  MemorySink sink_{&entry_, Crc32Update};
  PackedInput input_;
  LzDecoder decoder_;
};

// Test data.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);
std::vector<uint8_t> TextLike(size_t n, uint32_t seed);  // words from a small vocabulary
// A PCM WAV file: 16-bit or 8-bit, channels, n frames of a few mixed sine waves plus noise.
std::vector<uint8_t> MakeWav(uint32_t bits, uint32_t channels, size_t frames, uint32_t seed);
// A 24-bit (or 32-bit) bottom-up BMP with a smooth gradient and noise.
std::vector<uint8_t> MakeBmp(uint32_t bpp, uint32_t width, uint32_t height, uint32_t seed);
// An uncompressed little-endian TIFF, 8 bits per sample, samples interleaved, in two strips
// that follow one another, the directory after them; a gradient with strong noise.
std::vector<uint8_t> MakeTiff(uint32_t samples, uint32_t width, uint32_t height, uint32_t seed);
// x86-like code: an ELF header followed by instructions with many E8 calls to a few targets.
std::vector<uint8_t> MakeX86Elf(size_t n, uint32_t seed);
// Reads a file of the source tree (for real-world inputs); empty if missing.
std::vector<uint8_t> ReadSourceFile(const std::string& relative);
