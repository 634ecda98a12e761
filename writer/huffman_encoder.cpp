/*
 * Turns symbol counts into length-limited prefix codes and packs the code lengths those codes
 * need. Counts become lengths in BuildCodeLengths, and lengths become code values in
 * CanonicalCodes; HuffmanCode::Build runs the two in that order. For sending the lengths,
 * PreTreeGroup gathers run-length items over its Add calls, and Finish must then build the code
 * for those items before Bits or Write can use it. The delta functions are the other way to send
 * lengths. Each way has a function that prices the table without writing it, and its widths must
 * stay equal to what the writing function emits.
 */
#include "writer/huffman_encoder.h"

#include <math.h>

#include <algorithm>

#include "writer/lz_format.h"

// Needs n of at least 2, since an alphabet with fewer than two used symbols still fills two
// entries, and a maxLength with 2^maxLength no smaller than the number of used symbols.
void BuildCodeLengths(const uint32_t* freq, uint32_t n, uint32_t maxLength, uint8_t* lengths) {
  std::fill(lengths, lengths + n, 0);
  // Scratch kept between calls: the compressor builds several codes per block.
  thread_local std::vector<uint32_t> used;
  used.clear();
  for (uint32_t i = 0; i < n; ++i)
    if (freq[i]) used.push_back(i);
  if (used.size() < 2) {
    // A complete code needs two symbols: give the used one (or symbol 0) a partner.
    uint32_t a = used.empty() ? 0 : used[0];
    // With only symbol 5 used the pair is 5 and 0; with only symbol 0 used, or none, it is 0 and
    // 1.
    uint32_t b = a == 0 ? 1 : 0;
    lengths[a] = 1;
    lengths[b] = 1;
    return;
  }
  // The merge below reads leaves in ascending weight. Breaking ties by symbol number makes the
  // order, and so the lengths, the same on every run.
  std::sort(used.begin(), used.end(), [&](uint32_t x, uint32_t y) {
    return freq[x] != freq[y] ? freq[x] < freq[y] : x < y;
  });
  const size_t m = used.size();
  // Package-merge: level lists of items; an item is a leaf (child < 0) or a package of two
  // consecutive items of the previous level's list. Every list holds at most 2m - 1 items, so
  // level L's list lives at items[L * stride].
  struct Item {
    uint64_t weight;
    int32_t leaf;   // index into used, or -1
    int32_t child;  // first of the two packaged items in the previous list
  };
  thread_local std::vector<Item> items;
  thread_local std::vector<size_t> sizes;
  thread_local std::vector<uint64_t> leafWeight;
  const size_t stride = 2 * m;
  // The buffer only grows, so entries beyond sizes[level] may be left from an earlier call and
  // must not be read.
  if (items.size() < maxLength * stride) items.resize(maxLength * stride);
  sizes.assign(maxLength, 0);
  leafWeight.resize(m);
  for (size_t i = 0; i < m; ++i) leafWeight[i] = freq[used[i]];
  for (size_t i = 0; i < m; ++i) items[i] = {leafWeight[i], (int32_t)i, -1};
  sizes[0] = m;
  for (uint32_t level = 1; level < maxLength; ++level) {
    const Item* prev = &items[(level - 1) * stride];
    const size_t prevSize = sizes[level - 1];
    Item* cur = &items[level * stride];
    size_t k = 0, li = 0, pi = 0;
    // Merges the leaves with the pairs of the previous list, keeping ascending weight. An odd last
    // item has no partner and is dropped. Weights 1, 1, 2, 4 give the pairs 2 and 6, so the next
    // list is 1, 1, 2, 2 (pair), 4, 6 (pair).
    while (li < m || pi + 1 < prevSize) {
      bool takeLeaf;
      if (li >= m) takeLeaf = false;
      else if (pi + 1 >= prevSize) takeLeaf = true;
      else takeLeaf = leafWeight[li] <= prev[pi].weight + prev[pi + 1].weight;
      if (takeLeaf) {
        cur[k++] = {leafWeight[li], (int32_t)li, -1};
        ++li;
      } else {
        cur[k++] = {prev[pi].weight + prev[pi + 1].weight, -1, (int32_t)pi};
        pi += 2;
      }
    }
    sizes[level] = k;
  }
  // Select the first 2m - 2 items of the last list; every leaf occurrence adds one bit.
  thread_local std::vector<uint32_t> take, below, depth;
  depth.assign(m, 0);
  // For weights 1, 1, 2, 4 and maxLength 3 the last list has 7 items and the first 6 are taken.
  // Following their packages down gives depths 3, 3, 2, 1, which is a complete code.
  const size_t top = std::min(sizes[maxLength - 1], 2 * m - 2);
  take.assign(sizes[maxLength - 1], 0);
  std::fill(take.begin(), take.begin() + (long)top, 1);
  // A taken package passes its count to both of its items one list down, so the walk has to go
  // from the last level to the first.
  for (int level = (int)maxLength - 1; level >= 0; --level) {
    const Item* cur = &items[(size_t)level * stride];
    below.assign(level > 0 ? sizes[level - 1] : 0, 0);
    for (size_t i = 0; i < sizes[level]; ++i) {
      uint32_t t = take[i];
      if (!t) continue;
      if (cur[i].leaf >= 0) depth[cur[i].leaf] += t;
      else {
        below[cur[i].child] += t;
        below[cur[i].child + 1] += t;
      }
    }
    take.swap(below);
  }
  for (size_t i = 0; i < m; ++i) lengths[used[i]] = (uint8_t)depth[i];
}

// Walks left to right and extends a stretch while the next count is near the mean of those already
// in it. With tolerance 0.15, counts 10, 12, 9, 11 each stay within 2 of the running mean, and all
// four become (42 + 2) / 4 = 11.
void SmoothCountsForRuns(const uint32_t* freq, uint32_t n, double tolerance, uint32_t* out) {
  // A run of equal nonzero lengths is sent as one plain item and repeats of at least 3, so 4 is
  // the shortest run that gets a repeat.
  constexpr uint32_t kMinStretch = 4;
  std::copy(freq, freq + n, out);
  uint32_t i = 0;
  while (i < n) {
    if (freq[i] == 0) {
      ++i;
      continue;
    }
    uint64_t sum = freq[i];
    uint32_t j = i + 1;
    while (j < n && freq[j] != 0) {
      const double mean = (double)sum / (double)(j - i);
      if (fabs((double)freq[j] - mean) > std::max(tolerance * mean, 2.0)) break;
      sum += freq[j];
      ++j;
    }
    if (j - i >= kMinStretch) {
      const uint32_t mean = (uint32_t)((sum + (j - i) / 2) / (j - i));
      std::fill(out + i, out + j, std::max<uint32_t>(mean, 1));
    }
    // j is at least i + 1, so the loop advances; the count that ended the stretch begins the next
    // one.
    i = j;
  }
}

// Lengths 3, 3, 2, 1 give first codes 0, 2 and 6 for lengths 1, 2 and 3, hence the codes 110, 111,
// 10, 0. Lengths may not exceed 16, the last index of both arrays.
void CanonicalCodes(const uint8_t* lengths, uint32_t n, uint32_t* codes) {
  uint32_t count[17] = {};
  for (uint32_t i = 0; i < n; ++i) count[lengths[i]]++;
  // Unused symbols take no code space; counting them would shift the first code of every length.
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (uint32_t len = 1; len <= 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (uint32_t i = 0; i < n; ++i) codes[i] = lengths[i] ? next[lengths[i]]++ : 0;
}

uint64_t CodedBits(const uint32_t* freq, const uint8_t* lengths, uint32_t n) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < n; ++i) bits += (uint64_t)freq[i] * lengths[i];
  return bits;
}

void HuffmanCode::Build(const uint32_t* freq, uint32_t n, uint32_t maxLength) {
  lengths.assign(n, 0);
  codes.assign(n, 0);
  BuildCodeLengths(freq, n, maxLength, lengths.data());
  CanonicalCodes(lengths.data(), n, codes.data());
}

static const uint8_t kPreExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 2, 3, 7};

// Runs start afresh with each call, so a repeat item never reaches back into the table added
// before.
void PreTreeGroup::Add(const uint8_t* lengths, uint32_t n) {
  uint32_t i = 0;
  while (i < n) {
    uint8_t l = lengths[i];
    uint32_t run = 1;
    while (i + run < n && lengths[i + run] == l) ++run;
    if (l == 0 && run >= 3) {
      uint32_t left = run;
      // 142 zeros become an 18 with extra 127 (138 zeros) and a 17 with extra 1 (4 zeros). At most
      // 10 zeros remain after this loop, which one 17 can cover.
      while (left >= 11) {
        uint32_t r = std::min<uint32_t>(left, 138);
        items_.push_back({18, (uint8_t)(r - 11)});
        left -= r;
      }
      if (left >= 3) {
        items_.push_back({17, (uint8_t)(left - 3)});
        left = 0;
      }
      while (left--) items_.push_back({0, 0});
    } else {
      // The first of a run goes as itself; the rest with repeats of 3..6 where they fit.
      items_.push_back({l, 0});
      // Eight lengths of 5 become a plain 5, a 16 with extra 3 (six more) and another plain 5. One
      // or two zeros also take this branch and go out plain.
      uint32_t left = run - 1;
      while (left >= 3) {
        uint32_t r = std::min<uint32_t>(left, 6);
        items_.push_back({16, (uint8_t)(r - 3)});
        left -= r;
      }
      while (left--) items_.push_back({l, 0});
    }
    i += run;
  }
}

void PreTreeGroup::Finish() {
  uint32_t freq[19] = {};
  for (const Item& it : items_) freq[it.sym]++;
  BuildCodeLengths(freq, 19, lzf::kPreTreeMaxLength, preLengths_);
  CanonicalCodes(preLengths_, 19, preCodes_);
}

// 19 * 4 is the pre-tree's own table; the loop adds the code and extra bits that Write sends for
// each item.
uint64_t PreTreeGroup::Bits() const {
  uint64_t bits = 19 * 4;
  for (const Item& it : items_) bits += preLengths_[it.sym] + kPreExtraBits[it.sym];
  return bits;
}

void PreTreeGroup::Write(BitWriter& bw) const {
  for (int i = 0; i < 19; ++i) bw.Write(preLengths_[i], 4);
  for (const Item& it : items_) {
    bw.Write(preCodes_[it.sym], preLengths_[it.sym]);
    bw.Write(it.extra, kPreExtraBits[it.sym]);
  }
}

// Widths of the codes in WriteLengthsDelta; a change in one needs the same change in the other.
static uint32_t DeltaBits(int prev, int cur) {
  int d = cur - prev;
  if (d == 0) return 1;
  if (d == 1) return 2;
  if (d == -1 || d == 2) return 4;
  return 7;
}

uint64_t DeltaLengthsBits(const uint8_t* lengths, uint32_t n) {
  uint64_t bits = 4;
  for (uint32_t i = 1; i < n; ++i) bits += DeltaBits(lengths[i - 1], lengths[i]);
  return bits;
}

// Needs at least one length, and none above 15, because a new value has four bits. Lengths 5, 5,
// 6, 4 take 4 + 1 + 2 + 7 = 14 bits.
void WriteLengthsDelta(BitWriter& bw, const uint8_t* lengths, uint32_t n) {
  bw.Write(lengths[0], 4);
  for (uint32_t i = 1; i < n; ++i) {
    int d = (int)lengths[i] - (int)lengths[i - 1];
    if (d == 0) bw.Write(0, 1);
    else if (d == 1) bw.Write(2, 2);        // 10
    else if (d == -1) bw.Write(12, 4);      // 1100
    else if (d == 2) bw.Write(13, 4);       // 1101
    else bw.Write(0x70 | lengths[i], 7);    // 111xxxx
  }
}
