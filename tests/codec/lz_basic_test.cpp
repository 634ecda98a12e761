/*
 * Encodes one small Huffman block by hand, decodes it through the harness, and checks the error
 * code and the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/codec/lz_harness.h"
#include "tests/codec/reference_decoder.h"

TEST(LzDecoderSmoke, LiteralsAndAMatch) {
  CanonicalCode main(FullMainLengths()), rep(FullRepeatLengths()), slots(FullSlotLengths());
  BitWriter v;
  // Count 3 is two literals plus one match; the match's extra bits are not counted.
  WriteDeltaBlockHeader(v, 3, main.lengths, rep.lengths, slots.lengths);
  main.Write(v, 'a');  // literal
  main.Write(v, 'b');  // literal
  main.Write(v, 261);  // length 2, distance 1..4
  v.Put(1, 2);         // extra 1: distance 2
  LzHarness h;
  // Size 4: two literals, then 2 bytes copied from distance 2.
  LzRun run = h.Decode(v.Finish(), 4);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(std::string(run.output.begin(), run.output.end()), "abab");
}
