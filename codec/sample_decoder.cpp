// Sample codec (method 5).
//
// Stream format (bits read as in packed_input.h: 32-bit little-endian words, top bit first;
// every "byte" is GetBits(8), nothing is byte-aligned):
//   header     18 bytes: head count, tail count, data count (u32 little-endian each), channels
//              (2 = stereo), width (16 = 16-bit samples), 4 bytes not interpreted. The header
//              counts in the entry's CRC but is not part of the output.
//   head       head count raw bytes (a file header, say), output as they are.
//   samples    data count bytes of sample data in one of four variants (below).
//   tail       tail count raw bytes.
//
// 8-bit variants: the bytes are residuals of SampleByteFilter (predictor 0 at the start, period
// mask 1023 for mono, 511 per channel for stereo), coded with a Huffman table of 258 symbols
// (only 0..255 are valid). A block header is symbols:14, [stereo: separate:1], the 19 four-bit
// lengths of a pre-tree, then table A's lengths through the pre-tree and, with separate tables,
// table B's. Shared tables alternate the channel byte by byte (starting with the left one at
// every block header); separate tables code each left/right pair as one block symbol, left with
// A and right with B. A block of 0 symbols lasts until the data count runs out.
//
// 16-bit variants: blocks of n samples per channel. Header: long:1, stereo mode:2 (ignored for
// mono), n = long ? 11 bits : 384. Then per channel predictor mode:3, Rice parameter k:4 and n
// Rice-coded residuals (sign:1, q zero bits and a one bit, k low bits; value (q << k) | low).
// Each channel's prediction turns residual r into sample s from the last samples x1, x2, x3
// (carried over from block to block) and the block's previous residuals r1, r2 (0 at its start):
//   mode 0: x1 + sign(r1) (|r1| >> 4) + r      mode 3: 3 x1 - 3 x2 + x3 + r
//   mode 1: x1 + c + r                          mode 4: ((4 x1 - 3 x2 + x3) >> 1) + c + r
//   mode 2: 2 x1 - x2 + c + r                   c = Correction(r1, r2)
// in 32-bit two's complement with arithmetic shifts. Stereo modes 1 and 2 then undo a mid/side
// transform (b' = b - (a >> 1); a' = a + b', or a + (b' >> 1)). The output is the low 16 bits of
// each sample, little-endian, the channels interleaved. The loop runs while at least 4 bytes of
// the data count are left.
//
// Damaged streams: table failures, byte symbols 256/257, separate 8-bit stereo tables with an odd
// data count left, 16-bit blocks of 0 samples, of more than 384 or of more than the data count
// left, predictor modes above 4, Rice values of 2^21 or more, and consuming bits beyond the
// packed data all stop the samples with 9964. The output buffer is flushed and the tail is still
// copied (up to the end of the packed data).
#include "codec/sample_decoder.h"

#include <stdlib.h>
#include <string.h>

#include "codec/lz_decoder.h"  // ProgressPercent
#include "common/byte_order.h"

namespace {

constexpr uint32_t kPreTreeSymbols = 19;
constexpr uint32_t kByteSymbols = 258;
// A 16-bit block flushes the output first when its samples would not fit behind what waits.
constexpr uint32_t kOutputValues = SampleDecoder::kOutputBytes / 2;
static_assert(2 * 2 * SampleDecoder::kBlockSamples <= SampleDecoder::kOutputBytes,
              "a whole stereo block fits in the empty output buffer");

static_assert((-7 >> 1) == -4 && (-1 >> 31) == -1, "signed right shifts are arithmetic");

inline uint32_t CountLeadingZeros(uint32_t x) {  // x != 0
#if defined(__GNUC__) || defined(__clang__)
  return (uint32_t)__builtin_clz(x);
#else
  uint32_t n = 0;
  while (!(x & 0x80000000u)) x <<= 1, ++n;
  return n;
#endif
}

// n residuals to n samples (SamplePrediction, sample_decoder.h). x1..x3 carry over between
// blocks; r1, r2 start at 0.
template <uint32_t kMode>
inline void PredictMode(ChannelPredictor& p, const int32_t* r, int32_t* s, uint32_t n,
                        uint32_t mode) {
  uint32_t x1 = (uint32_t)p.x1, x2 = (uint32_t)p.x2, x3 = (uint32_t)p.x3;
  int32_t r1 = 0, r2 = 0;
  const uint32_t m = kMode < 5 ? kMode : mode;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = SamplePrediction(m, x1, x2, x3, r1, r2) + (uint32_t)r[i];
    r2 = r1;
    r1 = r[i];
    x3 = x2;
    x2 = x1;
    x1 = v;
    s[i] = (int32_t)v;
  }
  p.x1 = (int32_t)x1;
  p.x2 = (int32_t)x2;
  p.x3 = (int32_t)x3;
}

void Predict(ChannelPredictor& p, const int32_t* r, int32_t* s, uint32_t n) {
#if defined(__OPTIMIZE_SIZE__)
  PredictMode<5>(p, r, s, n, p.mode);  // one loop for every mode
#else
  switch (p.mode) {
    case 0: PredictMode<0>(p, r, s, n, 0); break;
    case 1: PredictMode<1>(p, r, s, n, 1); break;
    case 2: PredictMode<2>(p, r, s, n, 2); break;
    case 3: PredictMode<3>(p, r, s, n, 3); break;
    default: PredictMode<4>(p, r, s, n, 4); break;
  }
#endif
}

inline void Store16(uint8_t* p, int32_t v) { StoreLe16(p, (uint16_t)v); }

}  // namespace

struct SampleDecoder::Buffers {
  uint8_t output[kOutputBytes];
  int32_t residuals[2][kBlockSamples];
  int32_t samples[2][kBlockSamples];
  ChannelPredictor predictors[2];
  SampleByteFilter filters[2];
};

int SampleDecoder::Create(PackedInput* input, EntryRecord* entry, DecodeSink* sink) {
  input_ = input;
  entry_ = entry;
  sink_ = sink;
  buffers_ = (Buffers*)calloc(1, sizeof(Buffers));
  int ok = buffers_ != nullptr;
  ok = ok && preTree_.Create(kPreTreeSymbols, 7);
  ok = ok && bytesA_.Create(kByteSymbols, 15);
  ok = ok && bytesB_.Create(kByteSymbols, 15);
  if (!ok) {
    Destroy();
    return 0;
  }
  return 1;
}

void SampleDecoder::Destroy() {
  free(buffers_);
  buffers_ = nullptr;
  preTree_.Destroy();
  bytesA_.Destroy();
  bytesB_.Destroy();
}

void SampleDecoder::Corrupt() {
  if (sink_->ErrorCode() == 0) sink_->SetError(kErrorBadData);
}

int SampleDecoder::DecodeEntry() {
  input_->StartEntry();
  uint8_t h[kHeaderBytes];
  for (uint32_t i = 0; i < kHeaderBytes; ++i) h[i] = (uint8_t)input_->GetBits(8);
  sink_->CountOnly(h, kHeaderBytes);
  uint32_t v[3];
  for (int i = 0; i < 3; ++i) v[i] = LoadLe32(h + 4 * i);
  header_.headCount = v[0];
  header_.tailCount = v[1];
  header_.dataCount = v[2];
  header_.channels = h[12];
  header_.width = h[13];
  memcpy(header_.reserved, h + 14, 4);
  fill_ = 0;
  symbolsLeft_ = 0;

  RawCopy(header_.headCount);
  const int stereo = header_.channels == 2;
  if (header_.width == 16) DecodeWords(stereo);
  else DecodeBytes(stereo);
  if (input_->PastEnd()) Corrupt();
  RawCopy(header_.tailCount);
  return sink_->ErrorCode() == 0;
}

// count raw bytes, taken as a signed count. Not counted as progress. A copy that runs past the
// packed data stops as corrupt instead of copying stale buffer bits for up to 2 GiB.
void SampleDecoder::RawCopy(uint32_t count) {
  if ((int32_t)count <= 0) return;
  uint8_t* out = buffers_->output;
  for (uint32_t left = count; left;) {
    const uint32_t n = left < kOutputBytes ? left : kOutputBytes;
    for (uint32_t i = 0; i < n; ++i) out[i] = (uint8_t)input_->GetBits(8);
    left -= n;
    if (!sink_->WriteOutput(out, n)) return;
    if (input_->PastEnd()) {
      Corrupt();
      return;
    }
  }
}

void SampleDecoder::Flush() {
  if (fill_ == 0) return;
  const uint32_t n = fill_;
  fill_ = 0;
  sink_->WriteOutput(buffers_->output, n);
  entry_->bytesDone += n;
  entry_->lastStepBytes = n;
  sink_->ReportProgress(ProgressPercent(*entry_), n);
}

// ---------------------------------------------------------------------------------------------
// 8-bit samples.

// One decoded symbol through a channel's filter into the output. 0 when the symbol is not a
// byte (256 and 257 exist in the alphabet but are never sent).
int SampleDecoder::PutByte(uint32_t symbol, SampleByteFilter& filter) {
  if (symbol > 255) return 0;
  buffers_->output[fill_++] = filter.Decode((uint8_t)symbol);
  header_.dataCount--;
  if (fill_ == kOutputBytes) {
    Flush();
    // Every full buffer is a check that the symbols still come from the packed data.
    if (input_->PastEnd()) return 0;
  }
  return 1;
}

void SampleDecoder::DecodeBytes(int stereo) {
  SampleByteFilter* f = buffers_->filters;
  f[0].Reset(0, stereo ? 511 : 1023);
  f[1].Reset(0, 511);
  uint32_t channel = 0;
  uint32_t separate = 0;
  while (sink_->ErrorCode() == 0 && header_.dataCount != 0) {
    if (symbolsLeft_ == 0) {
      symbolsLeft_ = input_->GetBits(14);
      separate = stereo ? input_->GetBits(1) : 0;
      channel = 0;
      // Separate tables decode whole pairs: an odd count would take the last pair's second
      // byte from a count of 0, which then wraps and never ends.
      if (!ReadPreTree(*input_, preTree_) || !ReadLengthsWithPreTree(*input_, preTree_, bytesA_) ||
          (separate && !ReadLengthsWithPreTree(*input_, preTree_, bytesB_)) ||
          (separate && (header_.dataCount & 1)) || input_->PastEnd()) {
        Corrupt();
        break;
      }
    }
    symbolsLeft_--;  // unsigned: a block of 0 symbols lasts until the data ends
    if (!PutByte(DecodeSymbol(*input_, bytesA_), f[channel])) {
      Corrupt();
      break;
    }
    if (separate) {
      if (!PutByte(DecodeSymbol(*input_, bytesB_), f[1])) {
        Corrupt();
        break;
      }
    } else {
      channel ^= (uint32_t)stereo;
    }
  }
  Flush();
}

// ---------------------------------------------------------------------------------------------
// 16-bit samples.

// One Rice value. The run of zero bits is counted a word at a time. Format note: nothing in the
// format bounds q, but the samples are 16-bit and a predictor works on values of at most 17
// bits (a channel after the mid/side transform), so no residual of a sensible stream reaches
// 2^21 (mode 4: |r| <= 2^16 + 2^18 + 3/4 |previous r|, below 1.4 x 2^20). Larger values are
// rejected: this bounds the work per value and keeps every sum in Predict far from overflow.
int SampleDecoder::ReadRice(uint32_t k, int32_t* value) {
  PackedInput& in = *input_;
  const uint32_t sign = in.GetBits(1);
  const uint32_t maxQ = (kRiceValueLimit - 1) >> k;
  uint32_t q = 0;
  for (;;) {
    const uint32_t peek = in.PeekBits(32);
    if (peek) {
      const uint32_t z = CountLeadingZeros(peek);
      in.SkipBits(z + 1);
      q += z;
      break;
    }
    in.SkipBits(32);
    q += 32;
    if (q > maxQ) return 0;
  }
  if (q > maxQ) return 0;
  const uint32_t v = (q << k) | (k ? in.GetBits(k) : 0);
  *value = sign ? -(int32_t)v : (int32_t)v;
  return 1;
}

// n Rice values with parameter k. The speed-built decoder reads every value whose code fits in
// 32 bits from a 64-bit register of the next bits (at least 32 of them counted before each
// value), without the refill check: it stops before the refill point, so every word it loads
// lies inside the buffer and the position handed back is below the refill point. Longer codes
// and the stretch at the refill point go through ReadRice.
int SampleDecoder::ReadResiduals(int32_t* out, uint32_t n, uint32_t k) {
  uint32_t i = 0;
#if !defined(__OPTIMIZE_SIZE__)
  const uint32_t limit = (PackedInput::kRefillIndex - 1) * 32;
  while (i < n) {
    const PackedInput::Cursor c = input_->SaveCursor();
    // bits: the next bits from bit 63 down, count of them valid; word `next` not yet loaded.
    uint64_t bits = (((uint64_t)PackedInput::WordAt(c.buffer, c.wordIndex) << 32) |
                     PackedInput::WordAt(c.buffer, c.wordIndex + 1))
                    << c.bitOffset;
    uint32_t count = 64 - c.bitOffset;
    uint32_t next = c.wordIndex + 2;
    // The position is next x 32 - count; below the limit, a word loaded when fewer than 32 bits
    // are counted has an index below 4088.
    while (i < n && next * 32 - count < limit) {
      if (count < 32) {
        bits |= (uint64_t)PackedInput::WordAt(c.buffer, next++) << (32 - count);
        count += 32;
      }
      const uint32_t peek = (uint32_t)(bits >> 32);
      const uint32_t rest = peek << 1;
      if (rest == 0) break;
      const uint32_t z = CountLeadingZeros(rest);
      const uint32_t used = z + 2 + k;
      if (used > 32) break;
      // used <= 32 keeps z + 2 < 32 whenever k > 0, and (z << k) | low below 2^19.
      const uint32_t low = k ? (peek << (z + 2)) >> (32 - k) : 0;
      const uint32_t v = (z << k) | low;
      const int32_t sign = -(int32_t)(peek >> 31);
      out[i++] = ((int32_t)v ^ sign) - sign;
      bits <<= used;
      count -= used;
    }
    input_->RestoreCursor(next * 32 - count);
    if (i < n && !ReadRice(k, &out[i++])) return 0;
  }
#else
  for (; i < n; ++i)
    if (!ReadRice(k, &out[i])) return 0;
#endif
  return 1;
}

void SampleDecoder::DecodeWords(int stereo) {
  Buffers& b = *buffers_;
  memset(b.predictors, 0, sizeof b.predictors);
  const uint32_t channels = stereo ? 2 : 1;
  while (sink_->ErrorCode() == 0 && header_.dataCount >= 4) {
    const uint32_t isLong = input_->GetBits(1);
    const uint32_t stereoMode = input_->GetBits(2);
    const uint32_t n = isLong ? input_->GetBits(11) : kBlockSamples;
    // The arrays hold 384 values per channel, a block of 0 would never end the loop, and one
    // longer than the data left would count the data below 0.
    if (n == 0 || n > kBlockSamples || 2 * channels * n > header_.dataCount) {
      Corrupt();
      break;
    }
    header_.dataCount -= 2 * channels * n;
    int ok = 1;
    for (uint32_t c = 0; c < channels && ok; ++c) {
      b.predictors[c].mode = input_->GetBits(3);
      const uint32_t k = input_->GetBits(4);
      ok = b.predictors[c].mode < kPredictorModes && ReadResiduals(b.residuals[c], n, k);
    }
    if (!ok || input_->PastEnd()) {
      Corrupt();
      break;
    }
    for (uint32_t c = 0; c < channels; ++c)
      Predict(b.predictors[c], b.residuals[c], b.samples[c], n);

    if (fill_ / 2 + 2 * n > kOutputValues) Flush();
    uint8_t* out = b.output + fill_;
    if (!stereo) {
      for (uint32_t i = 0; i < n; ++i, out += 2) Store16(out, b.samples[0][i]);
    } else {
      for (uint32_t i = 0; i < n; ++i, out += 4) {
        uint32_t a = (uint32_t)b.samples[0][i], bb = (uint32_t)b.samples[1][i];
        if (stereoMode == 1 || stereoMode == 2) {
          bb -= (uint32_t)((int32_t)a >> 1);
          a += stereoMode == 1 ? bb : (uint32_t)((int32_t)bb >> 1);
        }
        Store16(out, (int32_t)a);
        Store16(out + 2, (int32_t)bb);
      }
    }
    fill_ = (uint32_t)(out - b.output);
  }
  Flush();
}
