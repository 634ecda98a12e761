/*
 * Decodes a whole packed sample stream in one pass and records the output, the write sizes, the
 * CRC and the first error. An 18-byte header gives the sizes and format, then come a raw section,
 * the samples as prefix-coded bytes or as predicted 16-bit blocks, and a second raw section.
 * Everything is read through one bit cursor, so the sections must be consumed in stream order.
 * Samples collect in a buffer that is flushed as pieces, while raw chunks are written directly.
 */
#include "tests/codec/sample_reference.h"

#include "codec/delta_filter.h"
#include "tests/codec/codec_test_support.h"

namespace {

constexpr uint32_t kOutputBytes = 36864;
constexpr int64_t kRiceLimit = 1 << 21;

struct Bits {
  const std::vector<uint8_t>& data;
  uint64_t pos = 0;

  uint32_t Bit() {
    // Bit t (from the top) of 32-bit little-endian word w.
    const uint64_t w = pos / 32, t = pos % 32;
    // The top byte of a little-endian word is its last one, so the first bit comes from byte 3. At
    // pos 9, t is 9 and the bit is bit 6 of byte 2.
    const uint64_t byte = w * 4 + 3 - t / 8;
    const uint32_t b = byte < data.size() ? (data[byte] >> (7 - t % 8)) & 1 : 0;
    ++pos;
    return b;
  }
  uint32_t Get(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  bool PastEnd() const { return pos > data.size() * 8; }
};

struct Code {
  uint32_t maxLength;
  std::vector<uint32_t> length;
  // Canonical decoding: the symbols of each length in symbol order, and the first code of each
  // length; a code c of length l is symbol bySize[l][c - first[l]] when that index exists.
  std::vector<std::vector<uint32_t>> bySize;
  std::vector<uint32_t> first;

  Code(uint32_t symbols, uint32_t maxLen) : maxLength(maxLen), length(symbols) {}

  // Accepts only complete codes: with maxLength 7, lengths 1, 2, 2 add up to 64 + 32 + 32 = 128
  // and get the codes 0, 10 and 11. An all-zero table fails too. Decode may be used only after
  // this returns true.
  bool Build() {
    uint64_t kraft = 0;
    for (uint32_t l : length) {
      if (l > maxLength) return false;
      if (l) kraft += 1ull << (maxLength - l);
    }
    if (kraft != 1ull << maxLength) return false;
    bySize.assign(maxLength + 1, {});
    first.assign(maxLength + 1, 0);
    for (size_t s = 0; s < length.size(); ++s)
      if (length[s]) bySize[length[s]].push_back((uint32_t)s);
    uint32_t next = 0;
    for (uint32_t l = 1; l <= maxLength; ++l) {
      first[l] = next;
      next = (next + (uint32_t)bySize[l].size()) << 1;
    }
    return true;
  }
  uint32_t Decode(Bits& bits) const {
    uint32_t c = 0;
    for (uint32_t l = 1; l <= maxLength; ++l) {
      c = (c << 1) | bits.Bit();
      if (c >= first[l] && c - first[l] < bySize[l].size()) return bySize[l][c - first[l]];
    }
    return 0;  // a complete code always ends above
  }
};

// Fills every entry of table.length, so nothing remains from the block before. Symbols 0 to 15 are
// lengths, 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives 11 to
// 138. A run that would pass the end of the table is cut there.
bool ReadLengths(Bits& bits, const Code& pre, Code& table) {
  size_t i = 0;
  while (i < table.length.size()) {
    const uint32_t c = pre.Decode(bits);
    if (c < 16) {
      table.length[i++] = c;
    } else if (c == 16) {
      if (i == 0) return false;
      const uint32_t run = 3 + bits.Get(2), previous = table.length[i - 1];
      for (uint32_t k = 0; k < run && i < table.length.size(); ++k) table.length[i++] = previous;
    } else {
      const uint32_t run = c == 17 ? 3 + bits.Get(3) : 11 + bits.Get(7);
      for (uint32_t k = 0; k < run && i < table.length.size(); ++k) table.length[i++] = 0;
    }
  }
  return table.Build();
}

int32_t Wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

struct Decoder {
  Bits bits;
  SampleReferenceResult r;
  std::vector<uint8_t> buffer;
  uint32_t dataCount = 0;

  explicit Decoder(const std::vector<uint8_t>& packed) : bits{packed} {}

  // The first error stays, so later checks may call this again freely.
  void Corrupt() {
    if (!r.error) r.error = 9964;
  }
  void Write(const std::vector<uint8_t>& piece) {
    r.output.insert(r.output.end(), piece.begin(), piece.end());
    r.pieces.push_back((uint32_t)piece.size());
    r.crc = TestCrc32(r.crc, piece.data(), piece.size());
  }
  void Flush() {
    if (buffer.empty()) return;
    Write(buffer);
    r.progressSteps.push_back((uint32_t)buffer.size());
    buffer.clear();
  }
  void Raw(uint32_t count) {
    // The count is taken as signed: one with the top bit set is negative and copies nothing. A
    // count of 40000 gives chunks of 36864 and 3136 bytes.
    int64_t left = (int32_t)count;
    while (left > 0) {
      std::vector<uint8_t> chunk;
      for (int64_t i = 0; i < left && i < kOutputBytes; ++i) chunk.push_back((uint8_t)bits.Get(8));
      left -= (int64_t)chunk.size();
      // The chunk is written before the check, so a truncated one still goes out, filled up with
      // zeros.
      Write(chunk);
      if (bits.PastEnd()) {
        Corrupt();
        return;
      }
    }
  }
  // false: stop (a non-byte symbol, or past the end after a full buffer).
  bool Put(uint32_t symbol, SampleByteFilter& f) {
    // The alphabets have 258 symbols; 256 and 257 are refused before the filter or the buffer
    // changes.
    if (symbol > 255) return false;
    buffer.push_back(f.Decode((uint8_t)symbol));
    dataCount--;
    if (buffer.size() == kOutputBytes) {
      Flush();
      if (bits.PastEnd()) return false;
    }
    return true;
  }

  void Bytes(bool stereo) {
    SampleByteFilter f[2];
    f[0].Reset(0, stereo ? 511 : 1023);
    f[1].Reset(0, 511);
    Code pre(19, 7), a(258, 15), b(258, 15);
    uint32_t left = 0, channel = 0, separate = 0;
    while (!r.error && dataCount) {
      if (left == 0) {
        left = bits.Get(14);
        // With separate set, each step takes one symbol from table a for the first channel and one
        // from b for the second. Otherwise a serves both channels in turn, starting again at
        // channel 0 in each block.
        separate = stereo ? bits.Get(1) : 0;
        channel = 0;
        for (int i = 0; i < 19; ++i) pre.length[i] = bits.Get(4);
        bool ok = pre.Build() && ReadLengths(bits, pre, a) && (!separate || ReadLengths(bits, pre, b));
        // A separate step uses up two bytes, so an odd dataCount would pass zero and wrap.
        if (!ok || (separate && dataCount % 2 == 1) || bits.PastEnd()) {
          Corrupt();
          break;
        }
      }
      left--;
      if (!Put(a.Decode(bits), f[channel])) {
        Corrupt();
        break;
      }
      if (separate) {
        if (!Put(b.Decode(bits), f[1])) {
          Corrupt();
          break;
        }
      } else if (stereo) {
        channel = 1 - channel;
      }
    }
    Flush();
  }

  // Reads a sign, a run of zeros ended by a one, then k low bits. With k = 2, the bits 1 0001 10
  // give q = 3 and 3 * 4 + 2 = 14, so the value is -14. The bound on q keeps the magnitude below
  // kRiceLimit and also ends the loop when only zeros follow the data.
  bool Rice(uint32_t k, int32_t* value) {
    const uint32_t sign = bits.Get(1);
    const int64_t maxQ = (kRiceLimit - 1) >> k;
    int64_t q = 0;
    while (bits.Bit() == 0) {
      ++q;
      // The decoder counts zero bits a word at a time and gives up at the first whole word of
      // zeros that takes the count past the limit.
      if (q % 32 == 0 && q > maxQ) return false;
    }
    if (q > maxQ) return false;
    int64_t v = q * (1 << k) + (k ? bits.Get(k) : 0);
    *value = (int32_t)(sign ? -v : v);
    return true;
  }

  void Words(bool stereo) {
    const uint32_t channels = stereo ? 2 : 1;
    int64_t x[2][3] = {{0, 0, 0}, {0, 0, 0}};  // x1, x2, x3 per channel
    while (!r.error && dataCount >= 4) {
      const uint32_t isLong = bits.Get(1), stereoMode = bits.Get(2);
      const uint32_t n = isLong ? bits.Get(11) : 384;
      // Checked before the subtraction below, which would otherwise wrap. A full stereo block
      // takes 2 * 2 * 384 = 1536 bytes.
      if (n == 0 || n > 384 || 2 * channels * n > dataCount) {
        Corrupt();
        break;
      }
      dataCount -= 2 * channels * n;
      std::vector<int32_t> res[2];
      uint32_t mode[2] = {0, 0};
      bool ok = true;
      for (uint32_t c = 0; c < channels && ok; ++c) {
        mode[c] = bits.Get(3);
        const uint32_t k = bits.Get(4);
        ok = mode[c] <= 4;
        for (uint32_t i = 0; i < n && ok; ++i) {
          int32_t v;
          ok = Rice(k, &v);
          res[c].push_back(v);
        }
      }
      // All residuals are read before any prediction, so a damaged block adds no samples; earlier
      // blocks still in the buffer are flushed at the end.
      if (!ok || bits.PastEnd()) {
        Corrupt();
        break;
      }
      std::vector<int32_t> s[2];
      for (uint32_t c = 0; c < channels; ++c) {
        // The residual history starts afresh in each block, while the sample history in x carries
        // over.
        int64_t r1 = 0, r2 = 0;
        for (uint32_t i = 0; i < n; ++i) {
          const int64_t x1 = x[c][0], x2 = x[c][1], x3 = x[c][2];
          int64_t adj = 0;
          if (r1 != 0) {
            // Half the last residual, or about three quarters when the last two have the same
            // sign: -10 after -4 gives m = 5 and adj = -(5 + 2) = -7.
            const int64_t m = (r1 < 0 ? -r1 : r1) / 2;
            const bool same = (r1 > 0 && r2 > 0) || (r1 < 0 && r2 < 0);
            adj = (same ? m + m / 2 : m) * (r1 < 0 ? -1 : 1);
          }
          int64_t p;
          switch (mode[c]) {
            case 0: p = x1 + (r1 < 0 ? -1 : 1) * ((r1 < 0 ? -r1 : r1) / 16); break;
            case 1: p = x1 + adj; break;
            case 2: p = Wrap(2 * x1 - x2) + adj; break;
            case 3: p = 3 * x1 - 3 * x2 + x3; break;
            default: {
              // The mean of x1 and the mode 3 prediction. The sum must wrap before it is halved,
              // because halving first would give other low 32 bits. A sum of -3 gives (-3 - 1) / 2
              // = -2.
              const int32_t sum = Wrap(4 * x1 - 3 * x2 + x3);
              p = (sum - (((sum % 2) + 2) % 2)) / 2 + adj;  // floor(sum / 2)
              break;
            }
          }
          const int32_t v = Wrap(p + res[c][i]);
          s[c].push_back(v);
          r2 = r1;
          r1 = res[c][i];
          x[c][2] = x2;
          x[c][1] = x1;
          x[c][0] = v;
        }
      }
      // Counts 16-bit samples and reserves 2 * n for mono too, which decides the piece sizes. With
      // full blocks, stereo flushes at 36864 bytes but mono already at 36096, since 18048 + 768
      // exceeds 18432.
      if (buffer.size() / 2 + 2 * n > kOutputBytes / 2) Flush();
      for (uint32_t i = 0; i < n; ++i) {
        int64_t a = s[0][i];
        if (!stereo) {
          buffer.push_back((uint8_t)a);
          buffer.push_back((uint8_t)(a >> 8));
          continue;
        }
        int64_t b = s[1][i];
        auto half = [](int64_t v) {
          const int32_t w = Wrap(v);
          return (int64_t)(w - (((w % 2) + 2) % 2)) / 2;
        };
        if (stereoMode == 1 || stereoMode == 2) {
          // b must be restored first, as a is rebuilt from the new b. From a = 5 and b = 10, b
          // becomes 8, and a becomes 13 in mode 1 or 9 in mode 2.
          b = Wrap(b - half(a));
          a = Wrap(stereoMode == 1 ? a + b : a + half(b));
        }
        for (int64_t v : {a, b}) {
          buffer.push_back((uint8_t)v);
          buffer.push_back((uint8_t)((uint64_t)v >> 8));
        }
      }
    }
    Flush();
  }
};

}  // namespace

SampleReferenceResult ReferenceSampleDecode(const std::vector<uint8_t>& packed) {
  Decoder d(packed);
  d.r.crc = 0xFFFFFFFFu;
  uint8_t h[18];
  // Header bytes pass through the bit reader as well, so h[0] is byte 3 of the packed data.
  for (int i = 0; i < 18; ++i) h[i] = (uint8_t)d.bits.Get(8);
  d.r.crc = TestCrc32(d.r.crc, h, 18);
  auto le32 = [&](int at) {
    return (uint32_t)h[at] | ((uint32_t)h[at + 1] << 8) | ((uint32_t)h[at + 2] << 16) |
           ((uint32_t)h[at + 3] << 24);
  };
  // Must be set before Words or Bytes, which count it down.
  d.dataCount = le32(8);
  d.Raw(le32(0));
  if (h[13] == 16) d.Words(h[12] == 2);
  else d.Bytes(h[12] == 2);
  if (d.bits.PastEnd()) d.Corrupt();
  d.Raw(le32(4));
  return d.r;
}
