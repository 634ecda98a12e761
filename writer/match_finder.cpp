#include "writer/match_finder.h"

#include <string.h>

#include "common/byte_order.h"

// Table entries hold position + 1; 0 means empty.

static inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t start,
                                    uint32_t limit) {
  uint32_t len = start;
  while (len + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + len, 8);
    memcpy(&y, b + len, 8);
    if (x != y) return len + (__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

MatchFinder::MatchFinder(MatchFinderKind kind, uint32_t windowSize, uint32_t maxDistance,
                         uint32_t depth, uint32_t niceLength, uint32_t chainBits,
                         uint32_t hashBits, uint32_t goodLength, bool pairTable)
    : kind_(kind),
      windowMask_(windowSize - 1),
      maxDistance_(maxDistance),
      depth_(depth ? depth : 1),
      nice_(niceLength),
      good_(goodLength ? goodLength : 0xFFFFFFFFu),
      pairs_(pairTable),
      shift3_(pairTable ? 16 : 18) {
  hashBits_ = 16;
  // Hash chains serve the fast levels: a head table that stays in cache matters more there
  // than fewer collisions. Trees keep their buckets short with a larger table.
  const uint32_t maxBits = kind == MatchFinderKind::kHashChain ? 18 : 20;
  while (hashBits_ < maxBits && (1u << (hashBits_ + 2)) <= windowSize) ++hashBits_;
  if (hashBits) hashBits_ = hashBits;
  uint32_t linkSlots = windowSize;
  if (kind == MatchFinderKind::kHashChain && chainBits && (1u << chainBits) < windowSize)
    linkSlots = 1u << chainBits;
  linkMask_ = linkSlots - 1;
  head2_.assign(pairs_ ? 1u << 16 : 1, 0);
  head3_.assign(1u << (32 - shift3_), 0);
  head4_.assign(1u << hashBits_, 0);
  links_.assign(kind == MatchFinderKind::kBinaryTree ? 2 * (size_t)windowSize : linkSlots, 0);
}

uint32_t MatchFinder::Hash4(const uint8_t* p) const {
  return (LoadLe32(p) * 2654435761u) >> (32 - hashBits_);
}

inline void MatchFinder::EnterShort(uint32_t pos, const uint8_t* cur) {
  if (pairs_) head2_[cur[0] | (cur[1] << 8)] = pos + 1;
  head3_[((LoadLe32(cur) & 0xFFFFFF) * 506832829u) >> shift3_] = pos + 1;
}

inline void MatchFinder::LinkChain(uint32_t pos, const uint8_t* cur) {
  uint32_t h4 = Hash4(cur);
  links_[pos & linkMask_] = head4_[h4];
  head4_[h4] = pos + 1;
}

uint32_t MatchFinder::Find(uint32_t pos, uint32_t limit, LzMatch* out) {
  const uint32_t avail = end_ - pos;
  if (avail < 4) {
    // Too close to the end to hash: report short matches from the 2-byte table only.
    uint32_t count = 0;
    if (avail >= 2 && limit >= 2 && pairs_) {
      const uint8_t* cur = At(pos);
      uint32_t h2 = cur[0] | (cur[1] << 8);
      uint32_t c = head2_[h2];
      if (c && pos - (c - 1) <= maxDistance_ && (c - 1) >= base_) {
        const uint8_t* m = At(c - 1);
        uint32_t len = CommonLength(cur, m, 0, limit);
        if (len >= 2) out[count++] = {len, pos - (c - 1)};
      }
      head2_[h2] = pos + 1;
    }
    return count;
  }
  const uint8_t* cur = At(pos);
  uint32_t count = 0, best = 1;
  uint32_t h2 = pairs_ ? cur[0] | (cur[1] << 8) : 0;
  uint32_t h3 = ((LoadLe32(cur) & 0xFFFFFF) * 506832829u) >> shift3_;
  uint32_t c2 = pairs_ ? head2_[h2] : 0, c3 = head3_[h3];
  head2_[h2] = pos + 1;
  head3_[h3] = pos + 1;
  if (c2 && pairs_) {
    uint32_t d = pos - (c2 - 1);
    if (d <= maxDistance_) {
      uint32_t len = CommonLength(cur, At(c2 - 1), 0, limit);
      if (len >= 2) {
        out[count++] = {len, d};
        best = len;
      }
    }
  }
  if (c3 && c3 != c2 && best < limit) {
    uint32_t d = pos - (c3 - 1);
    if (d <= (pairs_ ? maxDistance_ : 16384u)) {
      uint32_t len = CommonLength(cur, At(c3 - 1), 0, limit);
      if (len > best) {
        out[count++] = {len, d};
        best = len;
      }
    }
  }
  if (kind_ == MatchFinderKind::kHashChain) {
    if (best >= limit || limit < 4) {
      LinkChain(pos, cur);  // still link the position into its chain
      return count;
    }
    return FindChain(pos, limit, best, out, count);
  }
  return TreeWalk(pos, limit, best, out, count, true);
}

void MatchFinder::Skip(uint32_t pos) {
  const uint32_t avail = end_ - pos;
  const uint8_t* cur = At(pos);
  if (avail < 4) {
    if (avail >= 2 && pairs_) head2_[cur[0] | (cur[1] << 8)] = pos + 1;
    return;
  }
  EnterShort(pos, cur);
  if (kind_ == MatchFinderKind::kHashChain) {
    LinkChain(pos, cur);
    return;
  }
  LzMatch dummy[1];
  TreeWalk(pos, 0, 0, dummy, 0, false);
}

void MatchFinder::SkipRange(uint32_t from, uint32_t to) {
  uint32_t p = from;
  if (kind_ == MatchFinderKind::kHashChain && end_ - from >= 4) {
    // Every position before end_ - 3 has the four bytes to hash.
    const uint32_t hashable = to < end_ - 3 ? to : end_ - 3;
    const uint8_t* cur = At(p);
    for (; p < hashable; ++p, ++cur) {
      EnterShort(p, cur);
      LinkChain(p, cur);
    }
  }
  for (; p < to; ++p) Skip(p);
}

uint32_t MatchFinder::FindChain(uint32_t pos, uint32_t limit, uint32_t best, LzMatch* out,
                                uint32_t count) {
  const uint8_t* cur = At(pos);
  uint32_t h4 = Hash4(cur);
  uint32_t c = head4_[h4];
  links_[pos & linkMask_] = c;
  head4_[h4] = pos + 1;
  uint32_t steps = depth_;
  uint32_t lastCand = pos;
  while (c && steps--) {
    uint32_t cand = c - 1;
    if (cand >= lastCand) break;  // the slot was reused by a newer position: chain ended
    uint32_t d = pos - cand;
    if (d > maxDistance_) break;
    // Start the next link's load before comparing: the two cache misses overlap. A candidate
    // beyond the link table's reach has had its slot reused: it is the last one.
    uint32_t next = d <= linkMask_ ? links_[cand & linkMask_] : 0;
    const uint8_t* m = At(cand);
    if (m[best] == cur[best] && LoadLe32(m) == LoadLe32(cur)) {
      uint32_t len = CommonLength(cur, m, 4, limit);
      if (len > best) {
        if (count < kMaxMatches) out[count++] = {len, d};
        else out[count - 1] = {len, d};
        best = len;
        if (len >= limit || len >= nice_) break;
        // A good match already: look only a little further (as zlib's good_length does).
        if (len >= good_ && steps > 2) steps = 2;
      }
    }
    lastCand = cand;
    c = next;
  }
  return count;
}

uint32_t MatchFinder::TreeWalk(uint32_t pos, uint32_t limit, uint32_t best, LzMatch* out,
                               uint32_t count, bool report) {
  const uint8_t* cur = At(pos);
  uint32_t h4 = Hash4(cur);
  uint32_t c = head4_[h4];
  head4_[h4] = pos + 1;
  // The tree orders strings up to treeLimit bytes; reported lengths are capped at limit.
  uint32_t treeLimit = end_ - pos;
  if (treeLimit > nice_) treeLimit = nice_;
  uint32_t slot = pos & windowMask_;
  uint32_t* smaller = &links_[2 * slot];      // where the next smaller node is attached
  uint32_t* larger = &links_[2 * slot + 1];   // where the next larger node is attached
  uint32_t lenSmaller = 0, lenLarger = 0;
  uint32_t steps = depth_;
  for (;;) {
    if (!c || steps-- == 0) {
      *smaller = *larger = 0;
      break;
    }
    uint32_t cand = c - 1;
    uint32_t d = pos - cand;
    if (d > maxDistance_ || cand >= pos) {
      *smaller = *larger = 0;
      break;
    }
    uint32_t* pair = &links_[2 * (cand & windowMask_)];
    const uint8_t* m = At(cand);
    uint32_t len = lenSmaller < lenLarger ? lenSmaller : lenLarger;
    len = CommonLength(cur, m, len, treeLimit);
    if (report) {
      uint32_t rl = len < limit ? len : limit;
      if (rl > best) {
        if (count < kMaxMatches) out[count++] = {rl, d};
        else out[count - 1] = {rl, d};
        best = rl;
      }
    }
    if (len >= treeLimit) {
      // Equal up to the limit: the new node takes over the candidate's children.
      *smaller = pair[0];
      *larger = pair[1];
      break;
    }
    if (m[len] < cur[len]) {
      *smaller = c;
      smaller = &pair[1];
      c = *smaller;
      lenSmaller = len;
    } else {
      *larger = c;
      larger = &pair[0];
      c = *larger;
      lenLarger = len;
    }
  }
  return count;
}

void MatchFinder::Rebase(uint32_t offset) {
  // Entries hold position + 1: those of positions below offset (value <= offset) become empty.
  for (std::vector<uint32_t>* table : {&head2_, &head3_, &head4_, &links_})
    for (uint32_t& v : *table) v = v > offset ? v - offset : 0;
  base_ -= offset;
  end_ -= offset;
}
