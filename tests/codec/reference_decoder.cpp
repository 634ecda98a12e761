/*
 * Decodes one packed LZ entry bit by bit and byte by byte, giving the output, piece sizes and
 * error that the fast decoder is compared with. Bits feeds the code-length readers, the canonical
 * codes and the range decoder. Decoded bytes enter a circular window; flush passes stretches of it
 * to piece, which filters a copy and appends it to the result. The window, positions and recent
 * distances live in the decoder object, so a solid entry must follow its predecessor on the same
 * object. Reads past the input yield zeros and are caught afterwards by comparing the bit position
 * with the input size.
 */
#include "tests/codec/reference_decoder.h"

#include <string.h>

namespace {

// Bits run from the top of each little-endian 32-bit word: position 0 is bit 7 of byte 3, position
// 8 is bit 7 of byte 2, position 31 is bit 0 of byte 0. The position advances even beyond the
// data, which is what lets callers detect an overrun.
struct Bits {
  const std::vector<uint8_t>* data;
  uint64_t pos = 0;
  uint32_t Bit() {
    uint64_t word = pos / 32;
    uint32_t bit = 31 - (uint32_t)(pos % 32);
    ++pos;
    uint64_t byte = word * 4 + bit / 8;
    if (byte >= data->size()) return 0;
    return ((*data)[byte] >> (bit % 8)) & 1;
  }
  uint32_t Get(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
};

// Canonical code decoded by walking code lengths one bit at a time (no tables).
struct Code {
  Code(size_t symbols, uint32_t longest) : lengths(symbols), maxLength(longest) {}
  std::vector<uint8_t> lengths;
  uint32_t maxLength;
  std::vector<uint32_t> count, sorted;  // symbols per length; symbols in canonical order
  // Checks that the lengths form a complete code and prepares the decoding walk.
  bool Valid() {
    // Sums the code space in units of the longest code. With maxLength 7, lengths 1, 2, 2 give 64
    // + 32 + 32 = 128, exactly full; an all-zero set gives 0 and is rejected.
    uint64_t kraft = 0;
    for (uint8_t l : lengths) {
      if (l > maxLength) return false;
      if (l) kraft += 1ull << (maxLength - l);
    }
    if (kraft != (1ull << maxLength)) return false;
    count.assign(maxLength + 1, 0);
    sorted.clear();
    for (uint8_t l : lengths) count[l]++;
    for (uint32_t len = 1; len <= maxLength; ++len)
      for (uint32_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) sorted.push_back(s);
    return true;
  }
  // One bit at a time: codes of each length are consecutive values starting at first.
  uint32_t Decode(Bits& b) const {
    uint32_t code = 0, first = 0, index = 0;
    for (uint32_t len = 1; len <= maxLength; ++len) {
      code |= b.Bit();
      // Code never falls below first, so the unsigned difference is the rank within this length.
      // With lengths 1, 2, 2 and bits 1, 0: at length 1 the rank is 1, not below count 1; at
      // length 2 code and first are both 2, giving sorted[1].
      if (code - first < count[len]) return sorted[index + code - first];
      index += count[len];
      first = (first + count[len]) << 1;
      code <<= 1;
    }
    return 0;  // unreachable for a complete code
  }
};

// Fills every length of t, so nothing carries over from an earlier block. Runs are cut at the end
// of the table instead of being rejected, but a repeat code in first place fails because there is
// no length to repeat.
bool ReadWithPreTree(Bits& b, const Code& pre, Code& t) {
  size_t i = 0, n = t.lengths.size();
  while (i < n) {
    uint32_t c = pre.Decode(b);
    if (c < 16) {
      t.lengths[i++] = (uint8_t)c;
    } else if (c == 16) {
      if (i == 0) return false;
      uint32_t run = 3 + b.Get(2);
      uint8_t prev = t.lengths[i - 1];
      for (uint32_t k = 0; k < run && i < n; ++k) t.lengths[i++] = prev;
    } else {
      uint32_t run = c == 17 ? 3 + b.Get(3) : 11 + b.Get(7);
      for (uint32_t k = 0; k < run && i < n; ++k) t.lengths[i++] = 0;
    }
  }
  return t.Valid();
}

// The first length is 4 raw bits and each later one is a change from its predecessor: 0 keeps it,
// 10 adds 1, 1100 subtracts 1, 1101 adds 2, and 111 is followed by a new 4-bit length. Starting at
// 5, the bits 0, 10, 1100 give 5, 5, 6, 5.
bool ReadDelta(Bits& b, Code& t) {
  int len = (int)b.Get(4);
  t.lengths[0] = (uint8_t)len;
  for (size_t i = 1; i < t.lengths.size(); ++i) {
    if (b.Get(1) == 0) {
    } else if (b.Get(1) == 0) {
      len += 1;
    } else if (b.Get(1) == 1) {
      len = (int)b.Get(4);
    } else {
      len += b.Get(1) ? 2 : -1;
    }
    if (len < 0 || len > 15) return false;
    t.lengths[i] = (uint8_t)len;
  }
  return t.Valid();
}

bool ReadPre(Bits& b, Code& pre) {
  for (auto& l : pre.lengths) l = (uint8_t)b.Get(4);
  return pre.Valid();
}

// Range decoding with a plain linear search from symbol 0.
struct Model {
  uint32_t f[256];
  uint32_t total;
  void Reset() {
    for (auto& x : f) x = 1;
    total = 256;
  }
  void Update(uint32_t s) {
    f[s] += 8;
    total += 8;
    // The total starts at 256 and gains 8 per symbol, so the 481st update reaches 4104 and
    // triggers the first halving. Halving rounds up, so a frequency never drops to 0 and every
    // byte stays codable.
    if (total > 4096) {
      total = 0;
      for (auto& x : f) {
        x -= x / 2;
        total += x;
      }
    }
  }
};

bool RangeBlock(Bits& b, uint32_t contexts, uint8_t* out, uint32_t n) {
  Model m[4];
  for (auto& x : m) x.Reset();
  uint32_t low = 0, range = 0xFFFFFFFFu, code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | b.Get(8);
  uint32_t full = n / contexts * contexts;
  for (uint32_t i = 0; i < full; ++i) {
    Model& md = m[i % contexts];
    // The loop below leaves range at 65536 or more and the total is at most 4096, so r is at least
    // 16 and the next division cannot be by zero.
    uint32_t r = range / md.total;
    uint32_t target = (code - low) / r;
    if (target >= md.total) return false;
    uint32_t s = 0, cum = 0;
    while (cum + md.f[s] <= target) cum += md.f[s++];
    low += r * cum;
    range = r * md.f[s];
    for (;;) {
      // While the top bytes of low and low + range agree, that byte is settled and is shifted out.
      // If they differ but range has shrunk below 65536, range is first cut to end at the next 64
      // KiB boundary, so that shifting can go on.
      if ((low ^ (low + range)) >= (1u << 24)) {
        if (range >= (1u << 16)) break;
        range = (0u - low) & 0xFFFF;
      }
      code = (code << 8) | b.Get(8);
      range <<= 8;
      low <<= 8;
    }
    md.Update(s);
    out[i] = (uint8_t)s;
  }
  for (uint32_t i = full; i < n; ++i) out[i] = (uint8_t)b.Get(8);
  return true;
}

uint32_t Distinct(const uint32_t* c) {
  uint32_t n = 0;
  for (int i = 0; i < 256; ++i) n += c[i] != 0;
  return n;
}

struct ByteFilter {
  uint32_t counts[5][256];
  uint8_t h[4];
  uint32_t pred, mask, counter;
  void Reset(uint32_t p) {
    memset(this, 0, sizeof(*this));
    pred = p;
    mask = 255;
  }
  uint8_t Decode(uint8_t x) {
    // Predictor 0 passes the byte through; predictor k subtracts the coded byte from the k-th
    // latest output.
    uint8_t v = pred == 0 ? x : (uint8_t)(h[pred - 1] - x);
    counts[0][v]++;
    // Tallies the residual each predictor would have needed for v. This must come before the
    // history shift, or v would be compared with itself.
    for (int k = 1; k < 5; ++k) counts[k][(uint8_t)(h[k - 1] - v)]++;
    h[3] = h[2], h[2] = h[1], h[1] = h[0], h[0] = v;
    if ((counter & mask) == mask) {
      uint32_t best = 0;
      for (uint32_t k = 1; k < 5; ++k)
        if (Distinct(counts[k]) < Distinct(counts[best])) best = k;
      // Keeping the predictor doubles the interval between choices up to 4096 values; a change
      // sets it to 512. The comparison needs the old pred, so it precedes the assignment. Ties go
      // to the lower-numbered predictor.
      mask = best == pred ? ((2 * mask + 1) & 0xFFF) : 0x1FF;
      pred = best;
      memset(counts, 0, sizeof(counts));
    }
    counter++;
    return v;
  }
};

struct WordFilter {
  uint32_t hi[3][256], lo[3][256];
  uint16_t h[3];
  uint32_t pred, counter;
  void Reset(uint32_t p) {
    memset(this, 0, sizeof(*this));
    pred = p;
  }
  uint16_t Decode(uint16_t x) {
    // Unlike the byte filter, predictor 0 here already uses the previous word, and 3 or more
    // passes words through. The choice made after every 256 words only yields 0 to 2, so
    // pass-through ends there.
    uint16_t v = pred < 3 ? (uint16_t)(h[pred] - x) : x;
    for (int k = 0; k < 3; ++k) {
      uint16_t r = (uint16_t)(h[k] - v);
      hi[k][r >> 8]++;
      lo[k][r & 255]++;
    }
    h[2] = h[1], h[1] = h[0], h[0] = v;
    if ((counter & 255) == 255) {
      uint32_t best = 0, bd = ~0u;
      for (uint32_t k = 0; k < 3; ++k) {
        uint32_t d = Distinct(hi[k]) + Distinct(lo[k]);
        if (d < bd) best = k, bd = d;
      }
      pred = best;
      memset(hi, 0, sizeof(hi));
      memset(lo, 0, sizeof(lo));
    }
    counter++;
    return v;
  }
};

void ApplyBytes(ByteFilter* f, uint8_t* p, uint32_t n, uint32_t c) {
  // Bytes that do not fill a whole group of channels stay unfiltered, and each call restarts at
  // channel 0: with 7 bytes and 2 channels, 6 are filtered and the last is left as it is.
  uint32_t full = n / c * c;
  for (uint32_t i = 0; i < full; ++i) p[i] = f[i % c].Decode(p[i]);
}

void ApplyWords(WordFilter& f, uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    uint16_t v = f.Decode((uint16_t)(p[i] | (p[i + 1] << 8)));
    p[i] = (uint8_t)v;
    p[i + 1] = (uint8_t)(v >> 8);
  }
}

const uint32_t kLenBase[24] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  16,
                               20, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 224};
const uint32_t kLenBits[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5};

// Gives the base and extra-bit count of distance - 1. Slot 7 has 2 bits and base 12, covering 12
// to 15. From slot k the bit count stays at m; k must equal 2 * m + 4 for the ranges to join, as
// slot 35 ends at 262143 and slot 36 starts at 262144.
void SlotOf(uint32_t slot, uint32_t k, uint32_t m, uint32_t* base, uint32_t* bits) {
  if (slot < 4) {
    *base = slot, *bits = 0;
  } else if (slot < k) {
    *bits = slot / 2 - 1;
    *base = (2 + slot % 2) << *bits;
  } else {
    *bits = m;
    *base = (1u << (m + 2)) + ((slot - k) << m);
  }
}

}  // namespace

ReferenceResult ReferenceDecoder::Decode(const std::vector<uint8_t>& packed,
                                         const ReferenceEntry& e) {
  ReferenceResult res;
  const uint32_t W = e.dictionarySize;
  // The size must be a power of two because positions wrap by masking with W - 1.
  if (W < (32u << 10) || W > (4u << 20) || (W & (W - 1))) {
    res.error = 9964;
    return res;
  }
  if (e.solid && windowSize_ != 0 && windowSize_ != W) {
    res.error = 9964;
    return res;
  }
  // A solid entry with no predecessor starts afresh like any other.
  if (!e.solid || windowSize_ == 0) {
    window_.assign(W, 0);
    pos_ = flushPos_ = ring_ = lastLength_ = lastDistance_ = 0;
    memset(recent_, 0, sizeof(recent_));
    history_ = 0;
  }
  windowSize_ = W;
  // Each table has 12 slots of fixed width after K, so it reaches exactly 1, 2 or 4 MiB;
  // dictionaries below 1 MiB share the first one.
  uint32_t slotCount = 48, K = 36, M = 16;
  if (W == (2048u << 10)) slotCount = 50, K = 38, M = 17;
  if (W == (4096u << 10)) slotCount = 52, K = 40, M = 18;

  Bits b{&packed};
  uint32_t flags = 0, ftype = 0, fchan = 0, fon = 0, fskip = 0, fexempt = 0, fseen = 0;
  ByteFilter fileBytes[4];
  WordFilter fileWord;
  if (e.filterHeader) {
    uint32_t lo = b.Get(8), hi = b.Get(8);
    flags = lo + 256 * hi;
    if (flags & 4) {
      uint8_t d[6];
      for (auto& x : d) x = (uint8_t)b.Get(8);
      ftype = d[0], fchan = d[1];
      fexempt = d[2] | (d[3] << 8) | (d[4] << 16) | ((uint32_t)d[5] << 24);
      fon = 1, fskip = 1, fseen = 0;
      for (auto& f : fileBytes) f.Reset(0);
      fileWord.Reset(0);
    }
  }
  res.filterFlags = flags;
  int64_t bytesLeft = (int64_t)e.unpackedSize;
  uint32_t e8Pos = 0;
  const int32_t e8Size = (int32_t)(uint32_t)e.unpackedSize;

  auto piece = [&](const uint8_t* p, uint32_t n) {
    if (n == 0) return;
    // Filters work on a copy, because later matches must copy the unfiltered bytes still in the
    // window.
    std::vector<uint8_t> s(p, p + n);
    if (fon) {
      auto apply = [&](uint8_t* q, uint32_t m) {
        if (ftype == 1) ApplyWords(fileWord, q, m);
        else if (ftype == 0 && fchan >= 1 && fchan <= 4) ApplyBytes(fileBytes, q, m, fchan);
      };
      if (!fskip) {
        apply(s.data(), n);
      } else if ((uint64_t)fseen + n > fexempt) {
        fskip = 0;
        // Filtering begins inside the piece that crosses the exempt count: with 10 exempt bytes
        // and a first piece of 3000, the last 2990 are filtered.
        apply(s.data() + (fexempt - fseen), n - (fexempt - fseen));
      } else {
        fseen += n;
      }
    }
    if ((flags & 2) && n >= 256) {
      for (uint32_t i = 0; i < n - 7; ++i) {
        if (s[i] != 0xE8) continue;
        uint32_t u = s[i + 1] | (s[i + 2] << 8) | (s[i + 3] << 16) | ((uint32_t)s[i + 4] << 24);
        int32_t a = (int32_t)u;
        int32_t p2 = (int32_t)(e8Pos + i);
        // These two values stay unchanged; negating the first would overflow.
        if (u != 0x80000000u && u != 0x7FFFFFFFu) {
          uint32_t out = u;
          // Turns an absolute target into a relative one: in a 1000-byte entry, 500 at position
          // 100 becomes 400, and -10 becomes 990.
          if (a > 0 && a < e8Size) out = u - (uint32_t)p2;
          else if (a < 0 && -a < p2) out = u + (uint32_t)e8Size;
          for (int k = 0; k < 4; ++k) s[i + 1 + k] = (uint8_t)(out >> (8 * k));
        }
        // Skips the operand, so an 0xE8 inside it does not start another conversion.
        i += 4;
      }
    }
    // Advances for short, unconverted pieces too, keeping positions relative to the entry's start.
    e8Pos += n;
    res.output.insert(res.output.end(), s.begin(), s.end());
    res.pieces.push_back(n);
  };
  auto flush = [&]() {
    if (bytesLeft <= 0) return;
    // flushPos_ equal to W means the previous pass was written to its end, so this whole window is
    // new.
    if (pos_ == W && flushPos_ == W) {
      piece(window_.data(), W);
      bytesLeft -= W;
      flushPos_ = 0;
      return;
    }
    if (pos_ < flushPos_) {
      piece(window_.data() + flushPos_, W - flushPos_);
      piece(window_.data(), pos_);
      bytesLeft -= (W - flushPos_) + pos_;
    } else {
      piece(window_.data() + flushPos_, pos_ - flushPos_);
      bytesLeft -= pos_ - flushPos_;
    }
    flushPos_ = pos_;
  };
  auto put = [&](uint8_t v) {
    window_[pos_++] = v;
    history_++;
    // Flushing must come before the wrap, since flush recognises a full window by pos_ being W.
    if (pos_ >= W) flush();
    pos_ &= W - 1;
  };

  Code pre(19, 7), mainA(310, 15), mainB(310, 15), rep(25, 15), dist(56, 15);
  uint32_t left = 0, two = 0, threshold = 0, prev = 0;
  int64_t remaining = (int64_t)e.unpackedSize;
  while (remaining > 0 && res.error == 0) {
    if (left == 0) {
      bool ok = true;
      if (b.Get(1)) {
        uint32_t width = b.Get(1), pred = b.Get(3), chans = b.Get(2) + 1, ctx = b.Get(2) + 1;
        uint32_t n = b.Get(15);
        // A multimedia block may fill the window to its end but not wrap. Byte predictors stop at
        // 4, the depth of the filter's history.
        if (n > W - pos_ || (width == 0 && pred > 4)) {
          res.error = 9964;
          break;
        }
        std::vector<uint8_t> block(n);
        if (!RangeBlock(b, ctx, block.data(), n) || b.pos > packed.size() * 8) {
          res.error = 9964;
          break;
        }
        if (width == 0) {
          ByteFilter f[4];
          for (auto& x : f) x.Reset(pred);
          ApplyBytes(f, block.data(), n, chans);
        } else {
          WordFilter f;
          f.Reset(pred);
          ApplyWords(f, block.data(), n);
        }
        // These bytes enter the window already filtered, so later matches copy the filtered
        // values. Since left is still 0, another block header follows.
        if (n) memcpy(window_.data() + pos_, block.data(), n);  // an empty block has no data
        pos_ += n;
        history_ += n;
        remaining -= n;
        if (pos_ >= W) flush();
        pos_ &= W - 1;
        continue;
      }
      left = b.Get(15);
      two = b.Get(1);
      threshold = 0;
      if (two) {
        threshold = b.Get(9);
        // The short-circuiting && also fixes the order in which tables are read from the stream.
        ok = ReadPre(b, pre) && ReadWithPreTree(b, pre, mainA) && ReadWithPreTree(b, pre, mainB) &&
             ReadDelta(b, rep) && ReadDelta(b, dist);
      } else if (b.Get(1) == 0) {
        ok = ReadPre(b, pre) && ReadWithPreTree(b, pre, mainA) && ReadWithPreTree(b, pre, rep) &&
             ReadWithPreTree(b, pre, dist);
      } else {
        ok = ReadDelta(b, mainA) && ReadDelta(b, rep) && ReadDelta(b, dist);
      }
      if (!ok || b.pos > packed.size() * 8) {
        res.error = 9964;
        break;
      }
      // Makes the first symbol of a block use mainA, because prev is then not above the threshold.
      prev = threshold;
    }
    uint32_t sym = (two && prev > threshold ? mainB : mainA).Decode(b);
    prev = sym;
    left--;
    if (sym < 256) {
      if (b.pos > packed.size() * 8) {
        res.error = 9964;
        break;
      }
      put((uint8_t)sym);
      remaining -= 1;
      continue;
    }
    uint32_t length = 0, distance = 0;
    if (sym == 256) {
      length = lastLength_, distance = lastDistance_;
    } else if (sym <= 260) {
      // ring_ is the next slot to write and 256 is a multiple of 4, so 257 selects the newest
      // distance and 260 the oldest.
      distance = recent_[(ring_ - sym) % 4];
      uint32_t slot = rep.Decode(b);
      if (slot == 24) {
        length = b.Get(14) + 257;
      } else {
        length = kLenBase[slot] + b.Get(kLenBits[slot]) + 2;
        if (distance > 16383) length++;
        if (distance > 262143) length++;
      }
      lastLength_ = length, lastDistance_ = distance;
    } else if (sym <= 268) {
      static const uint32_t base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
      static const uint32_t bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
      length = 2;
      // The ranges join without gaps, covering distances 1 to 256.
      distance = base[sym - 261] + b.Get(bits[sym - 261]) + 1;
    } else if (sym <= 283) {
      length = 3;
      if (sym == 269) distance = 1;
      else if (sym == 270) distance = 2;
      else distance = (1u << (sym - 270)) + b.Get(sym - 270) + 1;
    } else if (sym <= 308) {
      if (sym == 308) {
        length = b.Get(14) + 257;
      } else {
        uint32_t slot = sym - 284;
        length = kLenBase[slot] + b.Get(kLenBits[slot]) + 4;
      }
      uint32_t slot = dist.Decode(b);
      // The code always has 56 symbols, but smaller tables use fewer, so the surplus slots are
      // rejected here.
      if (slot >= slotCount) {
        res.error = 9964;
        break;
      }
      uint32_t base, bits;
      SlotOf(slot, K, M, &base, &bits);
      distance = base + b.Get(bits) + 1;
      if (sym != 308 && distance > 262143) length++;
    } else {
      res.error = 9964;
      break;
    }
    // Only bytes written in this run may be read.
    if ((length > 0 && (distance == 0 || distance > history_)) || b.pos > packed.size() * 8) {
      res.error = 9964;
      break;
    }
    // Repeat-matches are pushed as well, so the same distance can occupy several slots.
    recent_[ring_ % 4] = distance;
    ring_++;
    // Copying byte by byte lets a match read its own output: distance 1 repeats the last byte. The
    // put call may also flush and wrap midway.
    for (uint32_t i = 0; i < length; ++i) put(window_[(pos_ - distance) & (W - 1)]);
    remaining -= length;
  }
  // Runs after an error too, so bytes decoded before the failure still reach the output.
  flush();
  return res;
}
