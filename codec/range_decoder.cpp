#include "codec/range_decoder.h"

#include <stdlib.h>

namespace {
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 16;
}  // namespace

int FrequencyModel::Create(uint32_t symbols, uint32_t incrementStep, uint32_t totalLimit,
                           uint32_t isAdaptive) {
  frequencies = (uint32_t*)malloc(symbols * sizeof(uint32_t));
  if (!frequencies) return 0;
  symbolCount = symbols;
  increment = incrementStep;
  limit = totalLimit;
  adaptive = isAdaptive;
  halfPoint = symbols / 2;
  thirdPoint = symbols / 3;
  point522 = symbols * 5 / 22;
  twoThirdsPoint = symbols * 2 / 3;
  Reset();
  return 1;
}

void FrequencyModel::Destroy() {
  free(frequencies);
  frequencies = nullptr;
}

void FrequencyModel::Reset() {
  for (uint32_t s = 0; s < symbolCount; ++s) frequencies[s] = 1;
  total = symbolCount;
  sumBelowHalf = halfPoint;
  sumBelow522 = point522;
  sumBelowTwoThirds = twoThirdsPoint;
  cachedSymbol = 0;
  cachedCumulative = 0;
}

uint32_t FrequencyModel::Find(uint32_t target, uint32_t* cumulative) {
  const uint32_t* f = frequencies;
  uint32_t s, cum;
  if (target < cachedCumulative) {
    if (target > sumBelowHalf ||
        (cachedSymbol <= twoThirdsPoint && target >= sumBelow522)) {
      // Down from the cache.
      s = cachedSymbol;
      cum = cachedCumulative;
      do cum -= f[--s];
      while (cum > target);
      cachedSymbol = s;
      cachedCumulative = cum;
    } else {
      // Up from symbol 0.
      s = 0;
      cum = 0;
      while (cum + f[s] <= target) cum += f[s++];
    }
  } else {
    if (target < sumBelowHalf ||
        (cachedSymbol >= thirdPoint && target <= sumBelowTwoThirds)) {
      // Up from the cache.
      s = cachedSymbol;
      cum = cachedCumulative;
      while (cum + f[s] <= target) cum += f[s++];
      cachedSymbol = s;
      cachedCumulative = cum;
    } else {
      // Down from the last symbol.
      s = symbolCount;
      cum = total;
      do cum -= f[--s];
      while (cum > target);
    }
  }
  *cumulative = cum;
  return s;
}

void FrequencyModel::Update(uint32_t s) {
  if (!adaptive) return;
  frequencies[s] += increment;
  total += increment;
  if (s < halfPoint) sumBelowHalf += increment;
  if (s < point522) sumBelow522 += increment;
  if (s < twoThirdsPoint) sumBelowTwoThirds += increment;
  if (s < cachedSymbol) cachedCumulative += increment;
  if (total > limit) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < symbolCount; ++i) {
      frequencies[i] -= frequencies[i] / 2;  // never drops to 0
      sum += frequencies[i];
    }
    total = sum;
    sumBelowHalf >>= 1;
    sumBelow522 >>= 1;
    sumBelowTwoThirds >>= 1;
    cachedSymbol = 0;
    cachedCumulative = 0;
  }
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

int RangeDecoder::DecodeSymbol(FrequencyModel& model) {
  uint32_t r = range_ / model.total;
  uint32_t target = (code_ - low_) / r;
  range_ = r;
  if (target >= model.total) {
    sink_->SetError(kErrorCorruptData);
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
  uint32_t full = count / contexts * contexts;
  for (uint32_t i = 0; i < full && sink_->ErrorCode() == 0; ++i)
    destination[i] = (uint8_t)DecodeSymbol(models[i % contexts]);
  if (sink_->ErrorCode() != 0) return 0;
  for (uint32_t i = full; i < count; ++i) destination[i] = (uint8_t)input_->GetBits(8);
  return 1;
}
