/*
 * Runs the LZ decoder over memory buffers and builds the inputs that tests compress. One source,
 * input, decoder, sink and entry record live as long as the object and are wired together by
 * address, so a decode refills the record in place, runs the decoder and copies the results out.
 * The generators take their random numbers from a seeded engine, so within one build a call with
 * the same arguments gives the same bytes and a failure can be repeated.
 */
#include "tests/writer/lz_roundtrip.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>

#include "archive/crc32.h"

LzRoundTrip::LzRoundTrip() {
  // The decoder is given the input's address, so the input is created first; if that fails, the
  // decoder is not tried. The destructor undoes the two in reverse.
  if (!input_.Create(&source_) || !decoder_.Create(&input_, &entry_, &sink_)) abort();
}

LzRoundTrip::~LzRoundTrip() {
  decoder_.Destroy();
  input_.Destroy();
}

DecodedEntry LzRoundTrip::DecodeRaw(const std::vector<uint8_t>& packed, uint64_t size,
                                    uint32_t filterHeader, uint32_t solid, uint32_t dict) {
  source_.ServeInPlace(packed);
  source_.reads.clear();
  sink_.Clear();
  // The decoder and the sink hold this record's address, so it is cleared in place and must be
  // filled before DecodeEntry. A solid entry also builds on what the decoder kept, so its
  // predecessors have to go through this same object first, in order.
  memset(&entry_, 0, sizeof(entry_));
  entry_.unpackedSize = size;
  entry_.bytesLeft = size;
  entry_.dataCrc = 0xFFFFFFFFu;
  entry_.e8FileSize = (uint32_t)size;
  entry_.packedLeft = (int64_t)packed.size();
  decoder_.DecodeEntry(filterHeader, solid, dict);
  DecodedEntry d;
  d.output = sink_.output;
  d.error = sink_.error;
  d.filterFlags = entry_.filterFlags;
  return d;
}

DecodedEntry LzRoundTrip::Decode(const LzEntryResult& r, uint64_t size) {
  // The window is a power of two from 32 KiB up: code 0 gives 1 << 15, code 1 gives 64 KiB, code 7
  // gives 4 MiB.
  return DecodeRaw(r.packed, size, r.filterHeaderPresent, r.solid ? 1 : 0,
                   1u << (r.dictionaryCode + 15));
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)rng();
  return v;
}

std::vector<uint8_t> TextLike(size_t n, uint32_t seed) {
  static const char* kWords[] = {"the ", "archive ", "stream ", "window ", "of ", "and ",
                                 "block ", "table ", "match ", "literal ", "distance ",
                                 "length ", "filter ", "header ", "\n", "decoder ", "a ",
                                 "compressed ", "entry ", "solid "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  // The last round starts with at most n - 1 bytes and adds up to 11 for "compressed " and 6 for a
  // number like "99999 ", which makes n + 16, so the buffer never grows.
  v.reserve(n + 16);
  while (v.size() < n) {
    const char* w = kWords[rng() % 20];
    v.insert(v.end(), w, w + strlen(w));
    if (rng() % 17 == 0) {
      char num[16];
      snprintf(num, sizeof num, "%u ", (unsigned)(rng() % 100000));
      v.insert(v.end(), num, num + strlen(num));
    }
  }
  v.resize(n);
  return v;
}

static void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
static void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

std::vector<uint8_t> MakeWav(uint32_t bits, uint32_t channels, size_t frames, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  uint32_t bytes = bits / 8, dataSize = (uint32_t)(frames * channels * bytes);
  std::vector<uint8_t> v;
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  Put32(v, 36 + dataSize);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, channels);
  Put32(v, 44100);
  Put32(v, 44100 * channels * bytes);
  Put16(v, channels * bytes);
  Put16(v, bits);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  Put32(v, dataSize);
  for (size_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      double t = (double)i / 44100.0;
      // The sines sum to at most 0.65, about 19500 in 16 bits or 78 around 128 in 8 bits, which
      // leaves room for the noise. Adding c shifts the first sine per channel, so channels are
      // alike but not equal.
      double s = 0.45 * sin(2 * M_PI * 220 * t + c) + 0.2 * sin(2 * M_PI * 331 * t) +
                 0.01 * noise(rng);
      if (bits == 16) Put16(v, (uint16_t)(int16_t)(s * 30000));
      else v.push_back((uint8_t)(128 + (int)(s * 120)));
    }
  }
  return v;
}

std::vector<uint8_t> MakeBmp(uint32_t bpp, uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15, so row is 16.
  uint32_t bpx = bpp / 8, row = (width * bpx + 3) & ~3u, size = row * height;
  std::vector<uint8_t> v;
  v.insert(v.end(), {'B', 'M'});
  Put32(v, 54 + size);
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, width);
  Put32(v, height);
  Put16(v, 1);
  Put16(v, bpp);
  Put32(v, 0);
  Put32(v, size);
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, 0);
  Put32(v, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < bpx; ++c)
        v.push_back((uint8_t)((x * (c + 1) + y * 2 + 40 * sin((x + y * c) * 0.05)) + rng() % 5));
    for (uint32_t p = width * bpx; p < row; ++p) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> MakeTiff(uint32_t samples, uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t row = width * samples, rows1 = height / 2;
  const uint32_t size = row * height, strip1 = row * rows1;
  std::vector<uint8_t> v = {'I', 'I', 42, 0};
  Put32(v, 8 + size);  // the directory follows the pixels
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < samples; ++c)
        v.push_back((uint8_t)(x / 2 + y * (c + 1) + rng() % 48));
  // The arrays start right behind the directory. With 3 samples, width 10 and height 4, size is
  // 120, the directory is at 128 and arrays is 254: offsets at 254, byte counts at 262, sample
  // depths at 270. Adding an entry means changing the count here.
  const uint32_t entries = 10, arrays = 8 + size + 2 + 12 * entries + 4;
  Put16(v, entries);
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    Put16(v, tag);
    Put16(v, type);
    Put32(v, count);
    Put32(v, value);  // a SHORT sits in the low half (little-endian)
  };
  entry(256, 3, 1, width);
  entry(257, 3, 1, height);
  // Up to 4 bytes of values sit in the entry itself, so two depths share it, one in each half.
  // Three or more do not fit, and the entry holds the offset of their list.
  entry(258, 3, samples, samples <= 2 ? 8 | (samples == 2 ? 8u << 16 : 0) : arrays + 16);
  entry(259, 3, 1, 1);                 // no compression
  entry(262, 3, 1, samples >= 3 ? 2 : 1);
  entry(273, 4, 2, arrays);            // strip offsets
  entry(277, 3, 1, samples);
  entry(278, 3, 1, rows1);
  entry(279, 4, 2, arrays + 8);        // strip byte counts
  entry(284, 3, 1, 1);                 // samples interleaved
  Put32(v, 0);                         // no further image
  Put32(v, 8);
  Put32(v, 8 + strip1);
  Put32(v, strip1);
  Put32(v, size - strip1);
  for (uint32_t c = 0; c < samples; ++c) Put16(v, 8);
  return v;
}

std::vector<uint8_t> MakeX86Elf(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            2, 0, 62, 0};  // ET_EXEC, x86-64
  uint32_t targets[16];
  for (auto& t : targets) t = rng() % (uint32_t)n;
  static const uint8_t kOps[][3] = {{0x48, 0x89, 0xC7}, {0x48, 0x8B, 0x45}, {0x31, 0xC0, 0x90},
                                    {0x55, 0x48, 0x89}, {0x5D, 0xC3, 0x90}};
  while (v.size() + 8 < n) {
    if (rng() % 3 == 0) {
      uint32_t p = (uint32_t)v.size();
      // The displacement counts from the end of the 5-byte call: target 1000 is 895 at p = 100 but
      // 795 at p = 200. Made absolute, both become the same bytes again. Unsigned wrap-around
      // yields the negative values of backward calls.
      int32_t rel = (int32_t)(targets[rng() % 16] - (p + 5));
      v.push_back(0xE8);
      Put32(v, (uint32_t)rel);
    } else {
      const uint8_t* op = kOps[rng() % 5];
      v.insert(v.end(), op, op + 3);
      if (rng() % 4 == 0) v.push_back((uint8_t)rng());
    }
  }
  v.resize(n, 0x90);
  return v;
}

// A missing file and an empty one look the same to the caller, and a read error ends the data
// early without a sign.
std::vector<uint8_t> ReadSourceFile(const std::string& relative) {
  std::string path = std::string(ORX_SOURCE_DIR) + "/" + relative;
  std::vector<uint8_t> v;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return v;
  uint8_t buf[65536];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + k);
  fclose(f);
  return v;
}
