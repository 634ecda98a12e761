// Match finders over the compressor's sliding window.
//
// Both kinds index every position by a hash of its first four bytes and also remember the latest
// position of each 2-byte and 3-byte prefix, since the format has cheap length-2 (distance <= 256)
// and length-3 (distance <= 16384) matches:
//  - hash chains (fast levels): each position links to the previous one with the same hash; a
//    search walks the chain nearest first for at most `depth` steps. The link table may cover
//    less than the window (chainBits): the walk is memory-latency bound, and a table that stays
//    in the caches makes each step several times cheaper. Candidates beyond the link table's
//    reach are still found as the first one of a chain (the head table remembers the latest
//    position of each hash however far back it is), but their own links are not followed;
//  - binary trees (high levels): each hash bucket roots a binary search tree of the earlier
//    positions ordered by their strings; a search walks down it, re-linking the tree around the
//    new position, and finds for every length the nearest match that has it.
// Positions are absolute within the compressed stream (32-bit; Rebase moves them down before
// they would overflow); the tables are cyclic over the window, so anything farther back than
// the window size is forgotten.
#pragma once

#include <stdint.h>

#include <vector>

#include "writer/lz_encoder.h"

struct LzMatch {
  uint32_t len;
  uint32_t dist;
};

class MatchFinder {
 public:
  static constexpr uint32_t kMaxMatches = 64;

  // chainBits and hashBits 0 choose sizes from the window; goodLength: once a match this long
  // is found, a chain walk looks only a few steps further (0: never cut short). Without the
  // pair table (fast levels) length-2 matches come only from the other candidates, and the
  // 3-byte table is smaller: together they keep the tables within the second-level cache.
  MatchFinder(MatchFinderKind kind, uint32_t windowSize, uint32_t maxDistance, uint32_t depth,
              uint32_t niceLength, uint32_t chainBits = 0, uint32_t hashBits = 0,
              uint32_t goodLength = 32, bool pairTable = true);

  MatchFinderKind Kind() const { return kind_; }
  uint32_t Depth() const { return depth_; }
  void SetDepth(uint32_t depth) { depth_ = depth ? depth : 1; }

  // The bytes [base, end) of the stream are at data[0 .. end - base). The data must hold every
  // byte within maxDistance before any position that is searched.
  void SetData(const uint8_t* data, uint32_t base, uint32_t end) {
    data_ = data;
    base_ = base;
    end_ = end;
  }

  // Matches at pos, ascending in length, each the nearest with its length; inserts pos. Lengths
  // are capped at limit (<= end - pos). Returns the number of matches written to out.
  uint32_t Find(uint32_t pos, uint32_t limit, LzMatch* out);
  // Inserts pos without reporting matches.
  void Skip(uint32_t pos);
  // Inserts the positions [from, to) in order, as Skip would one by one (a tight loop: the
  // inside of every match goes through here).
  void SkipRange(uint32_t from, uint32_t to);
  // Moves every remembered position down by offset, a multiple of the window size (so each
  // keeps its table slot); positions below offset are forgotten.
  void Rebase(uint32_t offset);

 private:
  const uint8_t* At(uint32_t pos) const { return data_ + (pos - base_); }
  uint32_t Hash4(const uint8_t* p) const;
  // Enters pos into the 2-byte (when kept) and 3-byte tables; pos has at least 4 bytes after it.
  void EnterShort(uint32_t pos, const uint8_t* cur);
  // Links pos into its 4-byte hash chain (hash chains only).
  void LinkChain(uint32_t pos, const uint8_t* cur);
  uint32_t FindChain(uint32_t pos, uint32_t limit, uint32_t best, LzMatch* out, uint32_t count);
  uint32_t TreeWalk(uint32_t pos, uint32_t limit, uint32_t best, LzMatch* out, uint32_t count,
                    bool report);

  MatchFinderKind kind_;
  uint32_t windowMask_;
  uint32_t maxDistance_;
  uint32_t depth_;
  uint32_t nice_;
  uint32_t hashBits_;
  uint32_t good_;
  uint32_t linkMask_;   // link table slots - 1 (chains); equals windowMask_ for trees
  bool pairs_;          // keep the 2-byte table
  uint32_t shift3_;     // 32 - bits of the 3-byte table
  std::vector<uint32_t> head2_, head3_, head4_;
  std::vector<uint32_t> links_;  // chain: one per window slot; tree: two (smaller, larger)
  const uint8_t* data_ = nullptr;
  uint32_t base_ = 0;
  uint32_t end_ = 0;
};
