// Damaged streams: each is rejected with 9964, what was decoded before the damage is still
// written, and the fast decoder agrees with the reference on both.
#include <gtest/gtest.h>

#include <functional>

#include "tests/codec/lz_harness.h"
#include "tests/codec/reference_decoder.h"

namespace {

struct Case {
  const char* name;
  uint32_t dictionary;
  uint64_t size;
  std::function<void(TestBitWriter&)> build;
};

CanonicalCode Main() { return CanonicalCode(FullMainLengths()); }
CanonicalCode Rep() { return CanonicalCode(FullRepeatLengths()); }
CanonicalCode Slots() { return CanonicalCode(FullSlotLengths()); }

void GoodHeader(TestBitWriter& w, uint32_t symbols) {
  WriteDeltaBlockHeader(w, symbols, FullMainLengths(), FullRepeatLengths(), FullSlotLengths());
}

TEST(CorruptInput, IsRejectedWith9964) {
  const uint32_t k32K = 32u << 10, k1M = 1u << 20, k4M = 4u << 20;
  std::vector<Case> cases = {
      {"over-subscribed main code", k4M, 10,
       [](TestBitWriter& w) {
         WriteDeltaBlockHeader(w, 1, std::vector<uint8_t>(310, 8), FullRepeatLengths(),
                               FullSlotLengths());
       }},
      {"incomplete main code", k4M, 10,
       [](TestBitWriter& w) {
         WriteDeltaBlockHeader(w, 1, std::vector<uint8_t>(310, 10), FullRepeatLengths(),
                               FullSlotLengths());
       }},
      {"distance-slot table with no used symbol", k4M, 10,
       [](TestBitWriter& w) {
         WriteDeltaBlockHeader(w, 1, FullMainLengths(), FullRepeatLengths(),
                               std::vector<uint8_t>(56, 0));
       }},
      {"pre-tree length above its maximum of 7", k4M, 10,
       [](TestBitWriter& w) {
         w.Put(0, 1);                                // Huffman block
         w.Put(1, 15);                               // symbols
         w.Put(0, 1);                                // one table
         w.Put(0, 1);                                // selector: pre-tree
         w.Put(8, 4);                                // pre-tree length of symbol 0: 8
         w.Put(8, 4);                                // symbol 1: 8
         for (int i = 2; i < 19; ++i) w.Put(0, 4);   // the rest unused
       }},
      {"repeat code 16 as the first length", k4M, 10, nullptr},  // built below
      {"delta length below 0", k4M, 10,
       [](TestBitWriter& w) {
         w.Put(0, 1);       // Huffman block
         w.Put(1, 15);      // symbols
         w.Put(0, 1);       // one table
         w.Put(1, 1);       // selector: delta lengths
         w.Put(0, 4);       // first length 0
         w.Put(0xC, 4);     // 1100: previous - 1 = -1
       }},
      {"delta length above 15", k4M, 10,
       [](TestBitWriter& w) {
         w.Put(0, 1);       // Huffman block
         w.Put(1, 15);      // symbols
         w.Put(0, 1);       // one table
         w.Put(1, 1);       // selector: delta lengths
         w.Put(15, 4);      // first length 15
         w.Put(2, 2);       // 10: previous + 1 = 16
       }},
      {"main symbol 309", k4M, 10,
       [](TestBitWriter& w) {
         GoodHeader(w, 2);
         Main().Write(w, 'a');  // decoded and written
         Main().Write(w, 309);  // never sent
       }},
      {"distance slot 48 with the 48-slot table", k1M, 10,
       [](TestBitWriter& w) {
         GoodHeader(w, 2);
         Main().Write(w, 'a');
         Main().Write(w, 284);   // length slot 0
         Slots().Write(w, 48);   // only 0..47 exist for 1 MiB
       }},
      {"distance slot 50 with the 50-slot table", 2u << 20, 10,
       [](TestBitWriter& w) {
         GoodHeader(w, 2);
         Main().Write(w, 'a');
         Main().Write(w, 308);   // long match
         w.Put(0, 14);           //   length 257
         Slots().Write(w, 50);   // only 0..49 exist for 2 MiB
       }},
      {"multimedia block past the window's end", k32K, 40000,
       [](TestBitWriter& w) {
         GoodHeader(w, 32760);
         for (int i = 0; i < 32760; ++i) Main().Write(w, (uint8_t)i);
         WriteMultimediaBlock(w, 0, 0, 1, 1, std::vector<uint8_t>(9, 1));  // 9 > 8 bytes left
       }},
      {"byte-filter initial predictor 5", k4M, 10,
       [](TestBitWriter& w) { WriteMultimediaBlock(w, 0, 5, 1, 1, std::vector<uint8_t>(10, 1)); }},
      {"range code outside the model", k4M, 10,
       [](TestBitWriter& w) {
         w.Put(1, 1);        // multimedia block
         w.Put(0, 1);        // byte filter
         w.Put(0, 3);        // predictor 0
         w.Put(0, 2);        // 1 channel
         w.Put(0, 2);        // 1 context
         w.Put(4, 15);       // 4 bytes
         w.Put(0xFFFFFFFFu, 32);  // start bytes: target (2^32 - 1) / (2^32 / 256) = 256
       }},
      {"match before anything was written", k4M, 10,
       [](TestBitWriter& w) {
         GoodHeader(w, 1);
         Main().Write(w, 261);   // length 2
         w.Put(0, 2);            //   distance 1, but the window holds nothing yet
       }},
      {"distance beyond the bytes written", k4M, 10,
       [](TestBitWriter& w) {
         GoodHeader(w, 3);
         Main().Write(w, 'a');
         Main().Write(w, 'b');
         Main().Write(w, 261);   // length 2
         w.Put(2, 2);            //   distance 3 > 2 bytes written
       }},
      {"repeat-match with the initial distance 0", k4M, 10,
       [](TestBitWriter& w) {
         GoodHeader(w, 2);
         Main().Write(w, 'a');
         Main().Write(w, 257);   // most recent distance: still 0
         Rep().Write(w, 0);      //   length 2
       }},
      {"data ends before the output does", k4M, 100,
       [](TestBitWriter& w) {
         GoodHeader(w, 0);
         for (int i = 0; i < 3; ++i) Main().Write(w, 'e');
       }},
  };
  // A complete pre-tree whose first code is 16.
  cases[4].build = [](TestBitWriter& w) {
    w.Put(0, 1);   // Huffman block
    w.Put(1, 15);  // symbols
    w.Put(0, 1);   // one table
    w.Put(0, 1);   // selector: pre-tree
    std::vector<uint8_t> pre(19, 0);
    pre[0] = 1;    // symbol 0: 1 bit
    pre[16] = 1;   // symbol 16: 1 bit
    for (uint8_t l : pre) w.Put(l, 4);
    CanonicalCode(pre).Write(w, 16);  // first length: repeat the previous one
    w.Put(0, 2);                       //   run of 3
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBitWriter w;
    c.build(w);
    std::vector<uint8_t> packed = w.Finish();
    LzHarness h;
    LzRun run = h.Decode(packed, c.size, 0, 0, c.dictionary);
    EXPECT_EQ(run.error, 9964u);
    ReferenceDecoder ref;
    ReferenceEntry e;
    e.unpackedSize = c.size;
    e.dictionarySize = c.dictionary;
    ReferenceResult r = ref.Decode(packed, e);
    EXPECT_EQ(r.error, 9964u);
    EXPECT_EQ(run.output, r.output);
  }
}

TEST(CorruptInput, DictionaryCodeAbove7) {
  LzHarness h;
  TestBitWriter w;
  GoodHeader(w, 1);
  Main().Write(w, 'a');
  EXPECT_EQ(h.Decode(w.Finish(), 1, 0, 0, 8u << 20).error, 9964u);
}

TEST(CorruptInput, SolidEntryWithAnotherDictionary) {
  LzHarness h;
  TestBitWriter w;
  GoodHeader(w, 1);
  Main().Write(w, 'a');
  EXPECT_EQ(h.Decode(w.Finish(), 1, 0, 0, 1u << 20).error, 0u);
  EXPECT_EQ(h.Decode(w.Finish(), 1, 0, 1, 2u << 20).error, 9964u);
}

TEST(CorruptInput, DecodedPrefixIsStillWritten) {
  TestBitWriter w;
  GoodHeader(w, 3);
  Main().Write(w, 'o');
  Main().Write(w, 'k');
  Main().Write(w, 309);
  LzHarness h;
  LzRun run = h.Decode(w.Finish(), 10);
  EXPECT_EQ(run.error, 9964u);
  EXPECT_EQ(std::string(run.output.begin(), run.output.end()), "ok");
}

}  // namespace
