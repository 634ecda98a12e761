/*
 * Decodes blocks of bytes with an adaptive range coder: a model divides the current range among
 * symbols by their counts, and the packed bits select one. DecodeBlock resets the models, primes
 * the code word from the bit reader and cycles through one model per interleaved context. Each
 * symbol is found by a two-level search, narrows the range and only then raises its own count.
 * Failures are reported through the sink's error code.
 */
#include "codec/range_decoder.h"

#include <stdlib.h>

#if defined(__SSE2__) && !defined(__OPTIMIZE_SIZE__)
#include <emmintrin.h>
#define ORX_MODEL_SSE2 1
#endif

namespace {
// Leading bytes are shifted out once low and low + range agree in them. Each symbol starts with a
// range of at least kBottom, so with the models' limit of 4096 the step range / total is at least
// 65536 / 4096 = 16, never 0.
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 16;
}  // namespace

int FrequencyModel::Create(uint32_t symbols, uint32_t incrementStep, uint32_t totalLimit,
                           uint32_t isAdaptive) {
  if (symbols == 0 || symbols > kMaxSymbols) return 0;
  blockCount = (symbols + kBlockSymbols - 1) / kBlockSymbols;
  // Sized for kMaxSymbols even for a smaller alphabet, because resetting and halving walk the
  // whole table.
  frequencies = (uint32_t*)calloc(kMaxSymbols, sizeof(uint32_t));
  if (!frequencies) return 0;
  symbolCount = symbols;
  increment = incrementStep;
  limit = totalLimit;
  adaptive = isAdaptive;
  Reset();
  return 1;
}

void FrequencyModel::Destroy() {
  free(frequencies);
  frequencies = nullptr;
}

// Recomputes the cumulative tables and the total from the counts.
static void Accumulate(FrequencyModel& m) {
  uint32_t cum = 0;
  for (uint32_t b = 0; b < FrequencyModel::kBlocks; ++b) {
    m.blockStart[b] = cum;
    uint32_t within = 0;
    for (uint32_t i = 0; i < FrequencyModel::kBlockSymbols; ++i) {
      uint32_t s = b * FrequencyModel::kBlockSymbols + i;
      m.inBlock[s] = within;
      within += m.frequencies[s];
    }
    // Blocks past the last symbol are never chosen: they start at the total, above any target.
    cum += within;
  }
  m.total = cum;
}

void FrequencyModel::Reset() {
  for (uint32_t s = 0; s < kMaxSymbols; ++s) frequencies[s] = s < symbolCount;
  Accumulate(*this);
}

#ifdef ORX_MODEL_SSE2
namespace {
// Entries of 16 increasing u32 at or below t (all values stay below 2^31, so the signed compare
// is exact). The entries above t form the tail, so the count is the first lane above t.
inline uint32_t CountAtOrBelow(const uint32_t* v, uint32_t t) {
  const __m128i limit = _mm_set1_epi32((int)t);
  __m128i above = _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)v), limit);
  above = _mm_packs_epi32(above, _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)(v + 4)), limit));
  __m128i above2 = _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)(v + 8)), limit);
  above2 = _mm_packs_epi32(above2,
                           _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)(v + 12)), limit));
  uint32_t mask = (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(above, above2));
  // Bit 16 makes the count 16 when no entry is above t; a zero mask would be undefined for the
  // builtin.
  return (uint32_t)__builtin_ctz(mask | 0x10000u);
}
// v[i] += inc for the 16 entries with i > after.
inline void AddAbove(uint32_t* v, uint32_t after, uint32_t inc) {
  const __m128i pivot = _mm_set1_epi32((int)after);
  const __m128i add = _mm_set1_epi32((int)inc);
  __m128i index = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i four = _mm_set1_epi32(4);
  for (int k = 0; k < 4; ++k) {
    __m128i* p = (__m128i*)(v + 4 * k);
    __m128i x = _mm_loadu_si128(p);
    x = _mm_add_epi32(x, _mm_and_si128(_mm_cmpgt_epi32(index, pivot), add));
    _mm_storeu_si128(p, x);
    index = _mm_add_epi32(index, four);
  }
}
}  // namespace
static_assert(FrequencyModel::kBlocks == 16 && FrequencyModel::kBlockSymbols == 16,
              "the vector search handles tables of 16 entries");
#endif

// Requires target < total. With 256 symbols freshly reset, then one Update(3) with increment 8,
// block 1 starts at 24, so target 37 gives b = 1, t = 13, symbol 29 and *cumulative 37.
uint32_t FrequencyModel::Find(uint32_t target, uint32_t* cumulative) const {
#ifdef ORX_MODEL_SSE2
  const uint32_t b = CountAtOrBelow(blockStart, target) - 1;  // blockStart[0] = 0 always counts
  const uint32_t t = target - blockStart[b];
  const uint32_t* within = inBlock + b * kBlockSymbols;
  const uint32_t j = CountAtOrBelow(within, t) - 1;
#else
  uint32_t b = 0;
  for (uint32_t k = 1; k < kBlocks; ++k) b += blockStart[k] <= target;
  const uint32_t t = target - blockStart[b];
  const uint32_t* within = inBlock + b * kBlockSymbols;
  uint32_t j = 0;
  for (uint32_t i = 1; i < kBlockSymbols; ++i) j += within[i] <= t;
#endif
  *cumulative = blockStart[b] + within[j];
  return b * kBlockSymbols + j;
}

void FrequencyModel::Update(uint32_t s) {
  if (!adaptive) return;
  const uint32_t inc = increment;
  frequencies[s] += inc;
  total += inc;
  if (total > limit) {
    // Halving rounds up, so 9 becomes 5, 1 stays 1 and an unused 0 stays 0.
    for (uint32_t i = 0; i < kMaxSymbols; ++i) frequencies[i] -= frequencies[i] / 2;  // never 0
    Accumulate(*this);
    return;
  }
  // Only sums that lie after s change: later symbols of its block and later block starts, at most
  // 30 entries.
  const uint32_t b = s / kBlockSymbols, r = s % kBlockSymbols;
  uint32_t* within = inBlock + b * kBlockSymbols;
#ifdef ORX_MODEL_SSE2
  AddAbove(within, r, inc);
  AddAbove(blockStart, b, inc);
#else
  for (uint32_t i = r + 1; i < kBlockSymbols; ++i) within[i] += inc;
  for (uint32_t k = b + 1; k < kBlocks; ++k) blockStart[k] += inc;
#endif
}

int RangeDecoder::Create(PackedInput* input, DecodeSink* sink) {
  input_ = input;
  sink_ = sink;
  for (uint32_t i = 0; i < kContexts; ++i) {
    if (!models[i].Create(256, 8, 4096, 1)) {
      Destroy();
      return 0;
    }
  }
  return 1;
}

void RangeDecoder::Destroy() {
  for (uint32_t i = 0; i < kContexts; ++i) models[i].Destroy();
}

inline int RangeDecoder::DecodeSymbol(FrequencyModel& model) {
  uint32_t r = range_ / model.total;
  uint32_t target = (code_ - low_) / r;
  range_ = r;
  // Rounding r down leaves values at the top of the range that belong to no symbol: 0xFFFFFFFF /
  // 256 is 0xFFFFFF, so an offset of 0xFFFFFF00 gives target 256, which Find cannot resolve.
  if (target >= model.total) {
    sink_->SetError(kErrorBadData);
    range_ = 0xFFFFFFFFu;
    return -1;
  }
  uint32_t cum;
  uint32_t s = model.Find(target, &cum);
  low_ += r * cum;
  range_ = r * model.frequencies[s];
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBottom) break;
      // The range is small but straddles a top-byte boundary. Cutting it at the next multiple of
      // 65536 rules out a later carry into bytes already shifted out: low 0x12FFFFF0 with range
      // 0x100 is cut to 0x10.
      range_ = (0u - low_) & (kBottom - 1);
    }
    code_ = (code_ << 8) | input_->GetBits(8);
    range_ <<= 8;
    low_ <<= 8;
  }
  model.Update(s);
  return (int)s;
}

int RangeDecoder::DecodeBlock(uint32_t contexts, uint8_t* destination, uint32_t count) {
  for (uint32_t i = 0; i < kContexts; ++i) models[i].Reset();
  low_ = 0;
  range_ = 0xFFFFFFFFu;
  code_ = 0;
  for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | input_->GetBits(8);
  // Requires contexts from 1 to kContexts. Only whole rounds are range coded: count 10 with 4
  // contexts gives full = 8, and the last 2 bytes are read as plain 8-bit values.
  const uint32_t full = count / contexts * contexts;
  // The error code can only change in a refill of the input or in DecodeSymbol (which then
  // returns -1), so it is looked at again only after a refill.
  uint32_t refills = input_->RefillCount();
  int failed = sink_->ErrorCode() != 0;
  uint32_t c = 0;
  for (uint32_t i = 0; i < full && !failed; ++i) {
    int s = DecodeSymbol(models[c]);
    destination[i] = (uint8_t)s;
    if (++c == contexts) c = 0;
    if (s < 0) failed = 1;
    if (input_->RefillCount() != refills) {
      refills = input_->RefillCount();
      failed |= sink_->ErrorCode() != 0;
    }
  }
  if (failed || sink_->ErrorCode() != 0) return 0;
  for (uint32_t i = full; i < count; ++i) destination[i] = (uint8_t)input_->GetBits(8);
  return 1;
}
