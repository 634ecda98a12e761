// Hand-built LZ streams for the cases a round trip through the encoder cannot reach or pin down,
// each decoded by the fast decoder and checked against the reference decoder and against the
// expected bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/codec/lz_harness.h"
#include "tests/codec/reference_decoder.h"

namespace {

struct Codes {
  CanonicalCode main{FullMainLengths()};
  CanonicalCode rep{FullRepeatLengths()};
  CanonicalCode slots{FullSlotLengths()};
  void Header(TestBitWriter& w, uint32_t symbols) const {
    WriteDeltaBlockHeader(w, symbols, main.lengths, rep.lengths, slots.lengths);
  }
};

constexpr uint32_t k32K = 32u << 10;
constexpr uint32_t k1M = 1u << 20;
constexpr uint32_t k4M = 4u << 20;

// Decodes with the fast decoder and the reference; both must agree on everything.
LzRun DecodeBoth(const std::vector<uint8_t>& packed, uint64_t size, uint32_t dictionary = k4M,
                 uint32_t filterHeader = 0) {
  LzHarness h;
  LzRun run = h.Decode(packed, size, filterHeader, 0, dictionary);
  ReferenceDecoder ref;
  ReferenceEntry e;
  e.unpackedSize = size;
  e.dictionarySize = dictionary;
  e.filterHeader = filterHeader;
  ReferenceResult r = ref.Decode(packed, e);
  EXPECT_EQ(run.error, r.error);
  EXPECT_EQ(run.output, r.output);
  EXPECT_EQ(run.pieces, r.pieces);
  return run;
}

std::string Text(const LzRun& r) { return std::string(r.output.begin(), r.output.end()); }

// Code lengths of a random full binary tree with n leaves, none deeper than 15: a complete code
// whose lengths spread from a few bits to the maximum.
std::vector<uint8_t> RandomTreeLengths(uint32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> leaves{0};
  while (leaves.size() < n) {
    const size_t i = rng() % leaves.size();
    if (leaves[i] == 15) continue;
    leaves[i]++;
    leaves.push_back(leaves[i]);
  }
  std::shuffle(leaves.begin(), leaves.end(), rng);
  return leaves;
}

TEST(LzDecoder, EmptyEntryReadsNoHeaderAndKeepsCrc) {
  LzRun run = DecodeBoth({}, 0);
  EXPECT_EQ(run.error, 0u);
  EXPECT_TRUE(run.output.empty());
  EXPECT_EQ(run.crc, 0xFFFFFFFFu);
}

TEST(LzDecoder, BlockWithSymbolCountZeroLastsUntilTheEntryEnds) {
  Codes c;
  TestBitWriter w;
  c.Header(w, 0);  // count 0: wraps, never reaches 0 again in this entry
  std::vector<uint8_t> expect;
  for (uint32_t i = 0; i < 40000; ++i) {
    uint8_t b = (uint8_t)(i * 31 + (i >> 8));
    c.main.Write(w, b);  // literal
    expect.push_back(b);
  }
  LzRun run = DecodeBoth(w.Finish(), expect.size(), k32K);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(run.output, expect);
  // A whole window, then the rest; the input was refilled twice on the way.
  EXPECT_EQ(run.pieces, (std::vector<uint32_t>{32768, 7232}));
  EXPECT_EQ(run.reads, (std::vector<uint32_t>{16384, 16352, 16352}));
  EXPECT_EQ(run.crc, TestCrc32(0xFFFFFFFFu, expect.data(), expect.size()));
}

TEST(LzDecoder, Symbol256BeforeAnyRepeatCopiesNothingButPushesADistance) {
  Codes c;
  TestBitWriter w;
  c.Header(w, 5);
  c.main.Write(w, 'a');  // literal
  c.main.Write(w, 'b');  // literal
  c.main.Write(w, 261);  // length 2, distance 1..4
  w.Put(0, 2);           //   extra 0: distance 1 -> "bb"; recent = [1]
  c.main.Write(w, 256);  // last repeat-match: length 0, distance 0 -> nothing; recent = [1, 0]
  c.main.Write(w, 258);  // repeat-match with the 2nd most recent distance (1)
  c.rep.Write(w, 0);     //   length slot 0: 0 + 2 = 2 -> "bb"
  LzRun run = DecodeBoth(w.Finish(), 6);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(Text(run), "abbbbb");
}

TEST(LzDecoder, LongestLiteralCodeEndingOnAWordBoundaryBeforeAMatch) {
  // A 15-bit literal code that ends exactly where the bits counted by the decoder end, inside a
  // run of literals, followed by a match: the run's last refill then starts from no bits at all,
  // and the match must still be read from the right bits.
  std::vector<uint8_t> lengths(310, 0);
  for (uint32_t k = 0; k < 14; ++k) lengths['a' + k] = (uint8_t)(k + 1);  // 'a' 1 bit .. 'n' 14
  lengths['X'] = 15;
  lengths[261] = 15;  // length 2, distance 1..4
  const CanonicalCode main(lengths);
  Codes c;
  TestBitWriter w;
  WriteDeltaBlockHeader(w, 0, lengths, c.rep.lengths, c.slots.lengths);
  std::string expect;
  for (int i = 0; i < 20; ++i) main.Write(w, 'b'), expect += 'b';
  while (w.BitCount() % 32 != 17) main.Write(w, 'a'), expect += 'a';
  main.Write(w, 'X');
  main.Write(w, 261);
  w.Put(0, 2);  // distance 1
  expect += "XXX";
  for (int i = 0; i < 20000; ++i) main.Write(w, 'c'), expect += 'c';
  LzRun run = DecodeBoth(w.Finish(), expect.size());
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(Text(run), expect);
}

TEST(LzDecoder, MatchOfDistanceOneAndLength300) {
  Codes c;
  TestBitWriter w;
  c.Header(w, 2);
  c.main.Write(w, 'x');   // literal
  c.main.Write(w, 308);   // long match
  w.Put(300 - 257, 14);   //   length = 43 + 257 = 300
  c.slots.Write(w, 0);    //   distance slot 0: distance 1, no extra bits
  LzRun run = DecodeBoth(w.Finish(), 301);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(Text(run), std::string(301, 'x'));
}

// Checks that out[at .. at + length) repeats the bytes distance back.
void ExpectCopy(const std::vector<uint8_t>& out, size_t at, uint32_t length, uint32_t distance) {
  ASSERT_LE(at + length, out.size());
  for (size_t i = at; i < at + length; ++i) ASSERT_EQ(out[i], out[i - distance]) << i;
}

TEST(LzDecoder, LengthAdjustmentsForFarDistances) {
  Codes c;
  TestBitWriter w;
  c.Header(w, 0);
  std::vector<uint8_t> seed;
  for (int i = 0; i < 300; ++i) seed.push_back((uint8_t)(i * 97 + 13));
  for (uint8_t b : seed) c.main.Write(w, b);  // 300 distinct-ish literals
  for (int i = 0; i < 19; ++i) {
    c.main.Write(w, 308);      // long match
    w.Put(16383, 14);          //   length 16640
    c.slots.Write(w, 16);      //   slot 16: base 256, 7 extra bits
    w.Put(43, 7);              //   distance 256 + 43 + 1 = 300
  }
  size_t at = 300 + 19 * 16640;  // 316460 bytes of history
  c.main.Write(w, 284);        // length slot 0: length 4
  c.slots.Write(w, 27);        //   slot 27: base 12288, 12 extra bits
  w.Put(4095, 12);             //   distance 16384
  c.main.Write(w, 257);        // repeat-match, most recent distance (16384)
  c.rep.Write(w, 0);           //   slot 0: 2, +1 above 16383 -> 3
  c.main.Write(w, 284);        // length slot 0: 4, +1 above 262143 -> 5
  c.slots.Write(w, 35);        //   slot 35: base 196608, 16 extra bits
  w.Put(65535, 16);            //   distance 262144
  c.main.Write(w, 257);        // repeat-match with distance 262144
  c.rep.Write(w, 0);           //   slot 0: 2 + 1 + 1 -> 4
  c.main.Write(w, 307);        // length slot 23: 224 + extra + 4, +1 above 262143
  w.Put(10, 5);                //   extra 10 -> 239
  c.slots.Write(w, 36);        //   slot 36 of the 48-slot table: base 262144, 16 bits
  w.Put(300000 - 262144 - 1, 16);  // distance 300000
  c.main.Write(w, 'Z');        // marker
  const size_t total = at + 4 + 3 + 5 + 4 + 239 + 1;
  LzRun run = DecodeBoth(w.Finish(), total, k1M);
  ASSERT_EQ(run.error, 0u);
  ASSERT_EQ(run.output.size(), total);
  ExpectCopy(run.output, at, 4, 16384);
  ExpectCopy(run.output, at + 4, 3, 16384);
  ExpectCopy(run.output, at + 7, 5, 262144);
  ExpectCopy(run.output, at + 12, 4, 262144);
  ExpectCopy(run.output, at + 16, 239, 300000);
  EXPECT_EQ(run.output.back(), 'Z');
}

// Match copies of every kind the fast loop treats differently, over several passes of a 32 KiB
// ring: distances 1..15 (pattern fills), 16 and more, distances that reach into the previous
// pass of the ring (the source lies at or ahead of the write position, up to the window size and
// beyond it), lengths from 2 to past 300, repeat-matches and long matches. The window must end up
// exactly as the byte-by-byte rule leaves it, which the reference decoder checks.
TEST(LzDecoder, MatchCopiesAgreeWithTheReferenceOverSeveralPassesOfTheRing) {
  // First with the fixed codes, then with random complete codes of up to 15 bits (random full
  // binary trees), whose long codes fall on every bit alignment of the reader.
  for (uint32_t codes = 0; codes < 4; ++codes) {
    SCOPED_TRACE("codes " + std::to_string(codes));
    Codes c;
    if (codes > 0) {
      c.main = CanonicalCode(RandomTreeLengths(310, codes));
      c.rep = CanonicalCode(RandomTreeLengths(25, codes + 10));
      c.slots = CanonicalCode(RandomTreeLengths(56, codes + 20));
    }
    TestBitWriter w;
    c.Header(w, 0);
    // The 48-slot table of a 32 KiB dictionary: distance - 1 = base + extra.
    auto writeDistance = [&](uint32_t distance) {
      uint32_t v = distance - 1, slot = 0, base = 0, bits = 0;
      for (uint32_t s = 0; s < 48; ++s) {
        uint32_t b, n;
        if (s < 4) b = s, n = 0;
        else if (s < 36) n = s / 2 - 1, b = (2 + s % 2) << n;
        else n = 16, b = (1u << 18) + ((s - 36) << 16);
        if (b <= v) slot = s, base = b, bits = n;
      }
      c.slots.Write(w, slot);
      if (bits) w.Put(v - base, bits);
    };
    const uint8_t lengthBits[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2,
                                    2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5};
    const uint8_t lengthBase[24] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  16,
                                    20, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 224};
    std::mt19937 rng(12345);
    auto pick = [&](uint32_t lo, uint32_t hi) { return lo + rng() % (hi - lo + 1); };
    uint64_t produced = 0;
    uint32_t latest = 0;  // the most recent match distance
    const uint64_t target = 9 * k32K + 1234;
    while (produced < target) {
      uint32_t kind = produced < 64 ? 0 : pick(0, 9);
      if (kind <= 2) {  // a few literals
        for (uint32_t n = pick(1, 6); n--; ++produced) c.main.Write(w, pick(0, 255));
        continue;
      }
      uint32_t distance;
      uint32_t far = (uint32_t)std::min<uint64_t>(produced, 200000);
      switch (kind) {
        case 3: distance = pick(1, std::min<uint32_t>(15, far)); break;
        case 4: distance = pick(16, std::min<uint32_t>(64, far)); break;
        case 5: distance = pick(1, std::min<uint32_t>(k32K, far)); break;
        case 6:  // within 40 bytes of the window size: the source is at or just ahead of the write
          distance = produced > k32K + 40 ? pick(k32K - 40, k32K) : pick(1, far);
          break;
        default: distance = pick(1, far); break;  // beyond the window once the ring has wrapped
      }
      if (kind == 9) {  // long match, 257..600
        uint32_t length = pick(257, 600);
        c.main.Write(w, 308);
        w.Put(length - 257, 14);
        writeDistance(distance);
        produced += length;
        latest = distance;
      } else if (kind == 8 && produced > 1000) {  // repeat-match on the latest distance
        c.main.Write(w, 257);
        uint32_t slot = pick(0, 23);
        c.rep.Write(w, slot);
        if (lengthBits[slot]) w.Put(0, lengthBits[slot]);
        produced += lengthBase[slot] + 2 + (latest > 16383) + (latest > 262143);
      } else {
        uint32_t slot = pick(0, 23);
        c.main.Write(w, 284 + slot);
        uint32_t extra = lengthBits[slot] ? pick(0, (1u << lengthBits[slot]) - 1) : 0;
        if (lengthBits[slot]) w.Put(extra, lengthBits[slot]);
        writeDistance(distance);
        produced += lengthBase[slot] + extra + 4;
        latest = distance;
      }
    }
    LzRun run = DecodeBoth(w.Finish(), produced, k32K);
    ASSERT_EQ(run.error, 0u);
    ASSERT_EQ(run.output.size(), produced);
  }
}

TEST(LzDecoder, MultimediaBlockOfZeroBytesConsumesItsStartBytes) {
  Codes c;
  TestBitWriter w;
  WriteMultimediaBlock(w, 0, 0, 1, 1, {});  // header + the range decoder's 4 start bytes
  EXPECT_EQ(w.BitCount(), 1u + 1 + 3 + 2 + 2 + 15 + 32);
  c.Header(w, 3);
  c.main.Write(w, 'x');
  c.main.Write(w, 'y');
  c.main.Write(w, 'z');
  LzRun run = DecodeBoth(w.Finish(), 3);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(Text(run), "xyz");
}

TEST(LzDecoder, MultimediaBlocksDecodeIntoTheWindow) {
  // Predictor 0 with fewer than 256 values: the filter passes residuals through, so the block's
  // bytes are the coded ones. 5 bytes with 2 contexts: 4 range-coded, the last raw.
  std::vector<uint8_t> five = {9, 200, 9, 201, 77};
  std::vector<uint8_t> many;
  for (int i = 0; i < 3000; ++i) many.push_back((uint8_t)(i % 7 == 0 ? i : 3));
  TestBitWriter w;
  WriteMultimediaBlock(w, 0, 0, 1, 2, five);
  WriteMultimediaBlock(w, 1, 2, 1, 4, many);  // 16-bit filter, predictor 2: checked by reference
  LzRun run = DecodeBoth(w.Finish(), five.size() + many.size());
  EXPECT_EQ(run.error, 0u);
  ASSERT_EQ(run.output.size(), 3005u);
  EXPECT_EQ(std::vector<uint8_t>(run.output.begin(), run.output.begin() + 5), five);
}

TEST(LzDecoder, TwoTablesSwitchOnThePreviousSymbol) {
  // Table B: another complete code, so a symbol taken from the wrong table decodes differently.
  std::vector<uint8_t> b(310);
  for (int s = 0; s < 310; ++s) b[s] = s < 128 ? 8 : s < 256 ? 9 : s < 266 ? 7 : 8;
  CanonicalCode mainA(FullMainLengths()), mainB(b), rep(FullRepeatLengths()),
      slots(FullSlotLengths());
  std::vector<uint8_t> preLengths(19, 0);
  for (int i = 0; i < 16; ++i) preLengths[i] = 4;  // 16 codes of 4 bits: lengths 0..15 only
  CanonicalCode pre(preLengths);
  TestBitWriter w;
  w.Put(0, 1);    // Huffman block
  w.Put(6, 15);   // 6 symbols
  w.Put(1, 1);    // two main tables
  w.Put(255, 9);  // threshold 255: after a literal table A, after a match table B
  for (uint8_t l : preLengths) w.Put(l, 4);      // pre-tree lengths
  for (uint8_t l : mainA.lengths) pre.Write(w, l);  // table A
  for (uint8_t l : mainB.lengths) pre.Write(w, l);  // table B
  WriteDeltaLengths(w, rep.lengths);
  WriteDeltaLengths(w, slots.lengths);
  mainA.Write(w, 'a');  // first symbol: from A
  mainA.Write(w, 'b');  // after a literal: A
  mainA.Write(w, 261);  // A; length 2
  w.Put(0, 2);          //   distance 1
  mainB.Write(w, 'c');  // after a match: B
  mainA.Write(w, 'd');  // after a literal: A
  mainA.Write(w, 'e');
  LzRun run = DecodeBoth(w.Finish(), 7);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(Text(run), "abbbcde");
}

TEST(LzDecoder, FilterHeaderTurnsOnDeltaAndE8Filters) {
  Codes c;
  TestBitWriter w;
  w.Byte(6);   // flags low: 2 = E8 filter, 4 = delta descriptor follows
  w.Byte(0);   // flags high
  w.Byte(0);   // filter type 0: byte filters
  w.Byte(2);   // 2 channels
  w.Byte(10);  // exempt count, little-endian: 10
  w.Byte(0);
  w.Byte(0);
  w.Byte(0);
  c.Header(w, 0);
  for (int i = 0; i < 3000; ++i) c.main.Write(w, (uint8_t)(i % 5 == 0 ? 0xE8 : i));
  LzRun run = DecodeBoth(w.Finish(), 3000, k32K, 1);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(run.filterFlags, 6u);
  EXPECT_EQ(run.output.size(), 3000u);
}

TEST(LzDecoder, ProgressIsReportedAtTheIntervalAndAtTheEnd) {
  Codes c;
  TestBitWriter w;
  c.Header(w, 0);
  for (int i = 0; i < 40000; ++i) c.main.Write(w, 'p');
  LzHarness h;
  LzRun run = h.Decode(w.Finish(), 40000);
  ASSERT_EQ(run.progressSteps.size(), 2u);  // the interval is max(size / 100, 32768)
  EXPECT_EQ(run.progressSteps[0], 32768u);  // literals: reported as soon as it is reached
  EXPECT_EQ(run.progressSteps[1], 40000u - 32768u);
}

TEST(LzDecoder, CancelFromProgressStopsAndFlushes) {
  Codes c;
  TestBitWriter w;
  c.Header(w, 0);
  for (int i = 0; i < 40000; ++i) c.main.Write(w, 'p');
  LzHarness h;
  LzRun run = h.Decode(w.Finish(), 40000, 0, 0, k4M, false, /*cancelAtProgress=*/0);
  EXPECT_EQ(run.error, 2926u);
  // The symbol of the iteration in which the cancel arrived is still decoded; what was decoded
  // before the stop is still written.
  EXPECT_EQ(run.output.size(), 32769u);
}

TEST(LzDecoder, FailedVolumeSwitchStopsTheDecoderWithItsOwnError) {
  Codes c;
  TestBitWriter w;
  c.Header(w, 0);
  for (int i = 0; i < 40000; ++i) c.main.Write(w, 'v');
  LzHarness h;
  LzRun run = h.Decode(w.Finish(), 40000, 0, 0, k4M, false, -1, /*failAtRead=*/1);
  EXPECT_EQ(run.error, 9952u);
  EXPECT_LT(run.output.size(), 40000u);
}

TEST(LzDecoder, FilterThreadStopsWithTheDecoder) {
  // An entry whose delta filter runs on the second thread, stopped by a cancel from the
  // progress report and by a failed volume switch: the output, its pieces and the error are
  // those of the one-thread decoder, and the same decoder then decodes the next entry right.
  Codes c;
  TestBitWriter w;
  for (uint8_t b : {4, 0, 0, 2, 10, 0, 0, 0}) w.Byte(b);  // delta filter: bytes, 2 channels
  c.Header(w, 0);
  for (int i = 0; i < 40000; ++i) c.main.Write(w, (uint8_t)(i * 3 + (i >> 7)));
  const std::vector<uint8_t> packed = w.Finish();
  const struct {
    const char* name;
    int cancelAtProgress, failAtRead;
  } stops[] = {{"cancel", 0, -1}, {"failed read", -1, 1}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.name);
    LzRun runs[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
      LzHarness h;
      if (threaded) h.SetFilterThread(0, 1000);
      else h.SetFilterThread(~0ull, 0);
      runs[threaded] = h.Decode(packed, 40000, 1, 0, k4M, false, stop.cancelAtProgress,
                                stop.failAtRead);
      LzRun next = h.Decode(packed, 40000, 1, 0, k4M);
      EXPECT_EQ(next.error, 0u);
      EXPECT_EQ(next.output, DecodeBoth(packed, 40000, k4M, 1).output);
    }
    EXPECT_NE(runs[1].error, 0u);
    EXPECT_EQ(runs[0].error, runs[1].error);
    EXPECT_EQ(runs[0].pieces, runs[1].pieces);
    EXPECT_EQ(runs[0].output, runs[1].output);
  }
}

TEST(LzDecoder, SolidEntryContinuesTheWindow) {
  Codes c;
  TestBitWriter first, second;
  c.Header(first, 0);
  for (int i = 0; i < 1000; ++i) c.main.Write(first, (uint8_t)(i * 7));
  c.Header(second, 0);
  c.main.Write(second, 284);  // length 4, reaching back into the previous entry
  c.slots.Write(second, 19);  //   slot 19: base 768, 8 extra bits
  second.Put(230, 8);         //   distance 768 + 230 + 1 = 999
  for (int i = 0; i < 39996; ++i) c.main.Write(second, (uint8_t)i);
  LzHarness h;
  ReferenceDecoder ref;
  ReferenceEntry e;
  e.dictionarySize = k32K;
  LzRun a = h.Decode(first.Finish(), 1000, 0, 0, k32K);
  e.unpackedSize = 1000;
  ReferenceResult ra = ref.Decode(first.Finish(), e);
  LzRun b = h.Decode(second.Finish(), 40000, 0, 1, k32K);
  e.unpackedSize = 40000;
  e.solid = 1;
  ReferenceResult rb = ref.Decode(second.Finish(), e);
  EXPECT_EQ(a.output, ra.output);
  EXPECT_EQ(b.error, 0u);
  EXPECT_EQ(b.output, rb.output);
  // The first piece runs from where the previous entry stopped to the window's end.
  EXPECT_EQ(b.pieces, (std::vector<uint32_t>{32768 - 1000, 40000 - (32768 - 1000)}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.output[i], a.output[1000 - 999 + i]);
}

TEST(LzDecoder, PackedDataShorterThanTheFirstReadAndNotWordAligned) {
  // Bits are taken from a word's top byte down, and its top byte is stored last: data that ends
  // two bytes into a word holds that word's last 16 bits, and its first 16 are bytes the source
  // never gave, which the reader must take as zeros. A code in which 'd' is the single bit 0
  // lets a stream end exactly there with 16 'd's in those missing bytes: decoding it is right
  // only if they read as zeros, not as what the buffer held before (a previous entry's 0xFF).
  std::vector<uint8_t> lengths(310, 10);  // 1/2 + 11/128 + 42/256 + 256/1024: a complete code
  lengths['d'] = 1;
  for (uint32_t s = 0, n = 0; s < 310 && n < 53; ++s) {
    if (s == 'd' || s == 'e' || s == 'n') continue;
    lengths[s] = n++ < 11 ? 7 : 8;
  }
  CanonicalCode main(lengths);
  ASSERT_EQ(main.codes['d'], 0u);
  Codes c;
  const auto header = [&](TestBitWriter& w, uint32_t symbols) {
    WriteDeltaBlockHeader(w, symbols, lengths, c.rep.lengths, c.slots.lengths);
  };
  TestBitWriter probe;
  header(probe, 0);
  const size_t wordEnd = (probe.BitCount() + 20 + 31) / 32 * 32;  // after the header, 'e', 'n'
  const uint32_t symbols = 2 + (uint32_t)(wordEnd - probe.BitCount() - 20) + 16;
  TestBitWriter w;
  header(w, symbols);
  main.Write(w, 'e');
  main.Write(w, 'n');
  for (uint32_t i = 2; i < symbols; ++i) main.Write(w, 'd');
  ASSERT_EQ(w.BitCount(), wordEnd + 16);
  std::vector<uint8_t> packed = w.Finish();
  packed.resize(wordEnd / 8 + 2);  // what is left of the last word: its last 16 bits
  ASSERT_NE(packed.size() % 4, 0u);
  ASSERT_LT(packed.size(), PackedInput::kFirstRead);
  const std::string expect = "en" + std::string(symbols - 2, 'd');

  LzHarness h;
  h.Decode(std::vector<uint8_t>(PackedInput::kFirstRead, 0xFF), 1000);  // fills the buffer
  LzRun run = h.Decode(packed, symbols);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(Text(run), expect);
  EXPECT_EQ(run.reads, (std::vector<uint32_t>{PackedInput::kFirstRead}));
  ReferenceDecoder ref;
  ReferenceEntry e;
  e.unpackedSize = symbols;
  e.dictionarySize = k4M;
  ReferenceResult r = ref.Decode(packed, e);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(std::string(r.output.begin(), r.output.end()), expect);
}

}  // namespace
