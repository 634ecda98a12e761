/*
 * Recognises file formats by their leading bytes and header fields, then measures what filtering
 * or LZ coding would make of a block. The detectors share one DataAnalysis, append at most one
 * region each, and leave it untouched when a header does not fit. ChooseMultimediaParams filters a
 * scratch copy for each candidate and keeps the lowest estimate; EstimateLzBits gives a figure in
 * the same unit, bits, without producing any output.
 */
#include "writer/filter_analysis.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "common/byte_order.h"
#include "writer/delta_filter_encoder.h"
#include "writer/range_encoder.h"

namespace {

bool DetectX86(const uint8_t* d, size_t n) {
  if (n >= 64 && d[0] == 'M' && d[1] == 'Z') {
    uint32_t pe = LoadLe32(d + 0x3C);
    if (pe + 6 <= n && memcmp(d + pe, "PE\0\0", 4) == 0) {
      // The machine field follows the four signature bytes: 0x14C is i386, 0x8664 is x86-64.
      uint32_t machine = LoadLe16(d + pe + 4);
      return machine == 0x14C || machine == 0x8664;
    }
    return false;
  }
  if (n >= 20 && d[0] == 0x7F && d[1] == 'E' && d[2] == 'L' && d[3] == 'F') {
    // Byte 5 of an ELF header gives the byte order (1 is little-endian), which decides how the
    // machine field is read; 3 is i386, 62 is x86-64.
    uint32_t machine = d[5] == 1 ? LoadLe16(d + 18) : LoadBe16(d + 18);
    return machine == 3 || machine == 62;
  }
  return false;
}

// Walks the RIFF chunks up to the first "data" chunk. The "fmt " chunk has to come before it:
// otherwise format is still 0 there and the data is rejected.
void DetectWav(const uint8_t* d, size_t n, DataAnalysis& a) {
  if (n < 44 || memcmp(d, "RIFF", 4) != 0 || memcmp(d + 8, "WAVE", 4) != 0) return;
  size_t at = 12;
  uint32_t channels = 0, bits = 0, format = 0;
  while (at + 8 <= n) {
    uint32_t size = LoadLe32(d + at + 4);
    if (memcmp(d + at, "fmt ", 4) == 0 && at + 8 + 16 <= n) {
      format = LoadLe16(d + at + 8);
      channels = LoadLe16(d + at + 10);
      bits = LoadLe16(d + at + 22);
    } else if (memcmp(d + at, "data", 4) == 0) {
      // 1 is plain PCM, 0xFFFE the extensible form of the header.
      if (format != 1 && format != 0xFFFE) return;
      if ((bits != 8 && bits != 16) || channels < 1 || channels > 4) return;
      SampleRegion r;
      r.begin = at + 8;
      // The chunk may claim more bytes than are present, so the region is cut at the end of the
      // data.
      r.end = std::min<size_t>(n, r.begin + (size_t)size);
      r.sampleBytes = bits / 8;
      r.channels = channels;
      if (r.end > r.begin) a.regions.push_back(r);
      return;
    }
    // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
    at += 8 + (size_t)size + (size & 1);
  }
}

void DetectBmp(const uint8_t* d, size_t n, DataAnalysis& a) {
  if (n < 54 || d[0] != 'B' || d[1] != 'M') return;
  uint32_t offset = LoadLe32(d + 10);
  uint32_t bpp = LoadLe16(d + 28), compression = LoadLe32(d + 30);
  // 0 is uncompressed and 3 is bit fields, which only adds colour masks; the pixels are stored
  // plainly in both.
  if (compression != 0 && compression != 3) return;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return;
  if (offset >= n) return;
  SampleRegion r;
  r.begin = offset;
  r.end = n;
  r.image = true;
  // A 16-bit pixel is one two-byte sample; at other depths each byte is a channel, so 24 bits give
  // 3.
  if (bpp == 16) { r.sampleBytes = 2; r.channels = 1; }
  else r.channels = bpp / 8;
  a.regions.push_back(r);
}

void DetectPnm(const uint8_t* d, size_t n, DataAnalysis& a) {
  if (n < 8 || d[0] != 'P' || (d[1] != '5' && d[1] != '6')) return;
  size_t at = 2;
  uint32_t values[3];
  // Reads width, height and maximum value; only the maximum is used afterwards, to tell the sample
  // width.
  for (int k = 0; k < 3; ++k) {
    // Loops because blanks and comment lines may alternate before a number.
    for (;;) {
      while (at < n && (d[at] == ' ' || d[at] == '\t' || d[at] == '\r' || d[at] == '\n')) ++at;
      if (at < n && d[at] == '#') {
        while (at < n && d[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= n || d[at] < '0' || d[at] > '9') return;
    uint32_t v = 0;
    while (at < n && d[at] >= '0' && d[at] <= '9') v = v * 10 + (d[at++] - '0');
    values[k] = v;
  }
  if (at >= n) return;
  ++at;  // the single whitespace before the samples
  SampleRegion r;
  r.begin = at;
  r.end = n;
  r.image = true;
  uint32_t planes = d[1] == '6' ? 3 : 1;
  // 16-bit samples are big-endian: treat their bytes as interleaved byte channels.
  r.channels = values[2] > 255 ? std::min<uint32_t>(planes * 2, 4) : planes;
  if (r.end > r.begin) a.regions.push_back(r);
}

// Uncompressed TIFF with 8-bit samples stored pixel by pixel (chunky), its strips one after
// the other: the strips form the sample region. Only the first image of the file counts.
void DetectTiff(const uint8_t* d, size_t n, DataAnalysis& a) {
  if (n < 8) return;
  const bool le = d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0;
  const bool be = d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42;
  if (!le && !be) return;
  auto u16 = [&](size_t at) -> uint32_t { return le ? LoadLe16(d + at) : LoadBe16(d + at); };
  auto u32 = [&](size_t at) -> uint32_t { return le ? LoadLe32(d + at) : LoadBe32(d + at); };
  const size_t ifd = u32(4);
  // Subtracting from n, instead of adding to an offset taken from the file, keeps the bounds
  // checks from wrapping.
  if (ifd > n || n - ifd < 2) return;
  const uint32_t count = u16(ifd);
  if ((n - ifd - 2) / 12 < count) return;
  uint32_t compression = 1, planar = 1, samples = 1, bitsOk = 1;
  size_t offsetsAt = 0, countsAt = 0;
  uint32_t strips = 0, offsetType = 0, countType = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + 12 * (size_t)i;
    const uint32_t tag = u16(e), type = u16(e + 2), values = u32(e + 4);
    // Type 3 is a 16-bit value in the first two bytes of the four-byte field; reading all four
    // would give a wrong number in big-endian files.
    auto value = [&]() { return type == 3 ? u16(e + 8) : u32(e + 8); };
    switch (tag) {
      case 258: {  // bits per sample: all 8
        if (type != 3) return;
        // Two 16-bit values still fit in the entry; the three of an RGB image are stored at the
        // offset it holds.
        size_t at = values <= 2 ? e + 8 : u32(e + 8);
        if (at > n || (n - at) / 2 < values) return;
        for (uint32_t k = 0; k < values; ++k) bitsOk &= u16(at + 2 * k) == 8;
        break;
      }
      case 259: compression = value(); break;
      case 277: samples = value(); break;
      case 284: planar = value(); break;
      case 273: strips = values; offsetType = type; offsetsAt = e; break;
      // TIFF sorts its entries by tag, so the strip offsets (273) are known by now and both arrays
      // must have the same length.
      case 279: countType = type; countsAt = e; if (values != strips) return; break;
    }
  }
  if (compression != 1 || planar != 1 || !bitsOk || samples < 1 || samples > 4) return;
  if (!offsetsAt || !countsAt || strips == 0 || (offsetType != 3 && offsetType != 4) ||
      (countType != 3 && countType != 4))
    return;
  // One value fits in the entry itself; more are stored at the offset it holds.
  auto arrayAt = [&](size_t e, uint32_t type) -> size_t {
    size_t width = type == 3 ? 2 : 4;
    if (strips * width <= 4) return e + 8;
    size_t at = u32(e + 8);
    // An array that would run past the data gives 0, which the caller takes as failure.
    if (at > n || (n - at) / width < strips) return 0;
    return at;
  };
  const size_t offs = arrayAt(offsetsAt, offsetType), cnts = arrayAt(countsAt, countType);
  if (!offs || !cnts) return;
  uint64_t begin = 0, end = 0;
  for (uint32_t k = 0; k < strips; ++k) {
    uint64_t o = offsetType == 3 ? u16(offs + 2 * k) : u32(offs + 4 * k);
    uint64_t c = countType == 3 ? u16(cnts + 2 * k) : u32(cnts + 4 * k);
    // The first strip sets both ends and so passes the next check. If it covers 100 to 150, the
    // second must start at 150.
    if (k == 0) begin = end = o;
    if (o != end || o + c > n) return;  // strips must follow one another
    end = o + c;
  }
  if (end <= begin) return;
  SampleRegion r;
  r.begin = (size_t)begin;
  r.end = (size_t)end;
  r.image = true;
  r.channels = samples;
  a.regions.push_back(r);
}

}  // namespace

DataAnalysis AnalyseData(const uint8_t* data, size_t n) {
  DataAnalysis a;
  // The signatures exclude one another, so at most one region results, and none for x86 code.
  a.x86 = DetectX86(data, n);
  if (!a.x86) {
    DetectWav(data, n, a);
    DetectBmp(data, n, a);
    DetectPnm(data, n, a);
    DetectTiff(data, n, a);
  }
  return a;
}

// Filters a fresh copy with a new encoder bank, so no candidate affects the next, and stores the
// estimate in p itself. The caller's scratch buffer is reused between tries.
static double TryParams(const uint8_t* data, uint32_t n, MultimediaParams& p,
                        std::vector<uint8_t>& scratch) {
  scratch.assign(data, data + n);
  DeltaEncoderBank bank;
  bank.BlockFilter(p.width, p.predictor, p.channels, scratch.data(), n);
  p.bits = EstimateBlockBits(scratch.data(), n, p.contexts);
  return p.bits;
}

MultimediaParams ChooseMultimediaParams(const uint8_t* data, uint32_t n, const SampleRegion& r,
                                        int effort) {
  std::vector<MultimediaParams> cands;
  uint32_t frame = r.sampleBytes * r.channels;
  if (r.sampleBytes == 2) {
    // 16-bit samples: the word filter predicts from the same channel one frame back.
    uint32_t sameChannel = r.channels <= 3 ? r.channels - 1 : 0;
    // Two contexts per channel, one for each byte of a sample, up to 4: mono gets 2, stereo 4.
    uint32_t ctx = std::min<uint32_t>(2 * r.channels, 4);
    cands.push_back({1, sameChannel, 1, ctx, 0});
    if (effort >= 1) {
      cands.push_back({1, sameChannel, 1, 2, 0});
      // The byte filter takes each byte of a frame as a channel and has at most 4, which 16-bit
      // stereo just fills.
      if (frame <= 4) cands.push_back({0, 1, frame, frame, 0});
    }
    if (effort >= 2) {
      cands.push_back({1, sameChannel, 1, 1, 0});
      for (uint32_t p = 0; p < 3; ++p)
        if (p != sameChannel) cands.push_back({1, p, 1, ctx, 0});
    }
  } else {
    uint32_t ch = std::min<uint32_t>(r.channels, 4);
    cands.push_back({0, 1, ch, ch, 0});
    if (effort >= 1) {
      cands.push_back({0, 1, ch, 1, 0});
      cands.push_back({0, 0, ch, ch, 0});
    }
    if (effort >= 2) {
      cands.push_back({0, 2, ch, ch, 0});
      cands.push_back({0, 0, 1, 1, 0});
      if (ch != 1) cands.push_back({0, 1, 1, 1, 0});
    }
  }
  std::vector<uint8_t> scratch;
  MultimediaParams best;
  best.bits = 1e300;
  for (MultimediaParams& c : cands) {
    TryParams(data, n, c, scratch);
    // Strictly less, so on a tie the candidate listed earlier wins.
    if (c.bits < best.bits) best = c;
  }
  return best;
}

double EstimateLzBits(const uint8_t* data, uint32_t n, uint32_t history) {
  // data may be preceded by `history` readable bytes.
  const uint8_t* start = data - history;
  const uint32_t total = history + n;
  std::vector<uint32_t> head(1 << 15, 0xFFFFFFFFu);
  uint32_t lit[256] = {};
  uint32_t literals = 0, matches = 0;
  auto hash = [&](uint32_t i) {
    uint32_t v;
    memcpy(&v, start + i, 4);
    // The shift by 17 leaves 15 bits, exactly the index range of head.
    return (v * 2654435761u) >> 17;
  };
  // Matches reach back less than 65536 bytes, so older history need not be indexed. Later
  // positions overwrite earlier ones, leaving the nearest for each hash.
  uint32_t from = history > 65536 ? history - 65536 : 0;
  for (uint32_t i = from; i + 4 <= history; ++i) head[hash(i)] = i;
  uint32_t i = history;
  while (i < total) {
    uint32_t len = 0;
    if (i + 4 <= total) {
      uint32_t h = hash(i);
      uint32_t c = head[h];
      // Only positions where a match is tried are entered; those inside a match are skipped, which
      // keeps the estimate quick.
      head[h] = i;
      if (c != 0xFFFFFFFFu && i - c < 65536) {
        while (i + len < total && start[c + len] == start[i + len] && len < 4096) ++len;
      }
    }
    // A hash collision shows up here as a length below 4 and counts as a literal.
    if (len >= 4) {
      matches++;
      i += len;
    } else {
      lit[start[i]]++;
      literals++;
      i++;
    }
  }
  // Each match costs a flat 22 bits, whatever its length or distance. A byte value seen 25 times
  // among 100 literals costs 25 * log2(4) = 50 bits.
  double bits = matches * 22.0;
  for (int k = 0; k < 256; ++k)
    if (lit[k]) bits += lit[k] * log2((double)literals / lit[k]);
  return bits + 8 * 64;  // a table's worth of header
}
