// The match finders' tables after their positions are moved down (MatchFinder::Rebase): a
// finder moved down by whole windows must find exactly the matches, at the same distances, as
// one that was never moved.
#include <gtest/gtest.h>

#include <vector>

#include "tests/writer/lz_roundtrip.h"
#include "writer/match_finder.h"

TEST(MatchFinder, MovedDownFindsWhatItWouldHaveFound) {
  const uint32_t window = 64u << 10;
  // Text with repeats near and far (up to the whole window back), positions 0 .. 600000.
  std::vector<uint8_t> data = TextLike(600000, 3);
  for (size_t i = 300000; i < 400000; ++i) data[i] = data[i - (window - 7)];
  struct Case {
    const char* what;
    MatchFinderKind kind;
    uint32_t depth, nice, chainBits;
    bool pairs;
  };
  const Case cases[] = {
      {"binary tree", MatchFinderKind::kBinaryTree, 64, 128, 0, true},
      {"hash chains over the whole window", MatchFinderKind::kHashChain, 24, 256, 0, true},
      {"hash chains over 16 Ki links, no pair table", MatchFinderKind::kHashChain, 8, 64, 14,
       false},
  };
  // Moved at 270000 (most of the far repeats come after it) by whole windows up to the last
  // window of history.
  const uint32_t moveAt = 270000;
  const uint32_t offset = (moveAt - window) & ~(window - 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatchFinder plain(c.kind, window, window - 1, c.depth, c.nice, c.chainBits, 0, 32, c.pairs);
    MatchFinder moved(c.kind, window, window - 1, c.depth, c.nice, c.chainBits, 0, 32, c.pairs);
    plain.SetData(data.data(), 0, (uint32_t)data.size());
    moved.SetData(data.data(), 0, (uint32_t)data.size());
    LzMatch a[MatchFinder::kMaxMatches], b[MatchFinder::kMaxMatches];
    size_t found = 0;
    for (uint32_t pos = 0; pos + 1 < data.size(); ++pos) {
      uint32_t at = pos;
      if (pos >= moveAt) {
        if (pos == moveAt) {
          moved.Rebase(offset);
          moved.SetData(data.data() + offset, 0, (uint32_t)data.size() - offset);
        }
        at = pos - offset;
      }
      uint32_t limit = std::min<uint32_t>(273, (uint32_t)data.size() - pos);
      uint32_t na = plain.Find(pos, limit, a);
      uint32_t nb = moved.Find(at, limit, b);
      ASSERT_EQ(na, nb) << "at " << pos;
      for (uint32_t k = 0; k < na; ++k) {
        ASSERT_EQ(a[k].len, b[k].len) << "at " << pos;
        ASSERT_EQ(a[k].dist, b[k].dist) << "at " << pos;
      }
      if (pos > moveAt && na && a[na - 1].dist > 40000) found++;
    }
    // The far repeats were there to be found after the move.
    EXPECT_GT(found, 1000u);
  }
}
