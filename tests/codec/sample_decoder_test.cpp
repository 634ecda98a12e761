// The sample codec's decoder on hand-built streams: the arithmetic and bit rules where a round
// trip through the compressor would hide a shared mistake, the damaged streams it must refuse,
// and random streams against the plain reference decoder.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/codec/sample_harness.h"
#include "tests/codec/sample_reference.h"

namespace {

void Le32(TestBitWriter& w, uint32_t v) {
  for (int i = 0; i < 4; ++i) w.Byte((uint8_t)(v >> (8 * i)));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

void Header(TestBitWriter& w, uint32_t head, uint32_t tail, uint32_t data, uint8_t channels,
            uint8_t width) {
  Le32(w, head);
  Le32(w, tail);
  Le32(w, data);
  w.Byte(channels);
  w.Byte(width);
  Le32(w, 0xDEADBEEF);  // not interpreted
}

void Raw(TestBitWriter& w, const std::string& s) {
  for (char c : s) w.Byte((uint8_t)c);
}

// sign, q zero bits, a one bit, k low bits.
void Rice(TestBitWriter& w, int32_t value, uint32_t k) {
  const uint32_t v = (uint32_t)(value < 0 ? -value : value);
  w.Put(value < 0, 1);
  for (uint32_t q = v >> k; q; --q) w.Put(0, 1);
  w.Put(1, 1);
  w.Put(v & ((1u << k) - 1), k);
}

// A 16-bit block header: n = 384 in the short form, anything else in the long one.
void Block(TestBitWriter& w, uint32_t n, uint32_t stereoMode = 0) {
  w.Put(n != 384, 1);
  w.Put(stereoMode, 2);
  if (n != 384) w.Put(n, 11);
}

void Channel(TestBitWriter& w, uint32_t mode, uint32_t k, const std::vector<int32_t>& residuals) {
  w.Put(mode, 3);
  w.Put(k, 4);
  for (int32_t r : residuals) Rice(w, r, k);
}

// A complete pre-tree that can send every length and the zero runs: 0..13 four bits, 14, 15
// and 18 five bits, 16 and 17 six bits.
CanonicalCode PreTree() {
  std::vector<uint8_t> l(19, 4);
  l[14] = l[15] = l[18] = 5;
  l[16] = l[17] = 6;
  return CanonicalCode(l);
}

void SendPreTree(TestBitWriter& w, const CanonicalCode& pre) {
  for (uint8_t l : pre.lengths) w.Put(l, 4);
}

// Lengths through the pre-tree: non-zero ones as themselves, zeros in runs of 18 (11..138) and
// single zeros.
void SendLengths(TestBitWriter& w, const CanonicalCode& pre, const std::vector<uint8_t>& lengths) {
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 0;
    while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
    if (run >= 11) {
      pre.Write(w, 18);
      w.Put((uint32_t)(run - 11), 7);
      i += run;
    } else {
      pre.Write(w, lengths[i]);
      ++i;
    }
  }
}

// 258 lengths with the given symbols at length 1 (a complete code of two symbols).
std::vector<uint8_t> TwoSymbols(uint32_t a, uint32_t b) {
  std::vector<uint8_t> l(258, 0);
  l[a] = l[b] = 1;
  return l;
}

// Every symbol 0..257 has a code: 254 of 8 bits and 254..257 of 9 bits.
std::vector<uint8_t> AllSymbols() {
  std::vector<uint8_t> l(258, 8);
  l[254] = l[255] = l[256] = l[257] = 9;
  return l;
}

std::vector<uint8_t> Le16s(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> out;
  for (int32_t s : samples) {
    out.push_back((uint8_t)s);
    out.push_back((uint8_t)((uint32_t)s >> 8));
  }
  return out;
}

std::vector<uint8_t> Concat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The CRC the decoder must leave: the 18 header bytes (stream bytes: byte i of the stream is
// byte 3 - i % 4 of its 32-bit word), then the output.
uint32_t CrcOf(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& output) {
  uint8_t header[18];
  for (size_t i = 0; i < 18; ++i) header[i] = packed[i / 4 * 4 + 3 - i % 4];
  return TestCrc32(TestCrc32(0xFFFFFFFFu, header, 18), output.data(), output.size());
}

// The decoder and the reference agree on everything they report.
void ExpectMatchesReference(const SampleRun& run, const std::vector<uint8_t>& packed) {
  SampleReferenceResult ref = ReferenceSampleDecode(packed);
  EXPECT_EQ(run.error, ref.error);
  EXPECT_EQ(run.output, ref.output);
  EXPECT_EQ(run.pieces, ref.pieces);
  EXPECT_EQ(run.progressSteps, ref.progressSteps);
  EXPECT_EQ(run.crc, ref.crc);
}

struct Case {
  const char* name;
  std::function<void(TestBitWriter&)> build;
  std::vector<uint8_t> expected;
  uint32_t error;
};

TEST(SampleDecoder, HandBuiltStreams) {
  std::vector<int32_t> ramp(384, 0);
  ramp[0] = 5;
  // Mode 1 after residual 5 (previous 0): correction 5 >> 1 = 2, then 0 after a residual of 0.
  std::vector<int32_t> rampOut(384, 7);
  rampOut[0] = 5;
  std::vector<Case> cases = {
      {"16-bit mono, data count 770: one block, the last 2 bytes are not decoded",
       [&](TestBitWriter& w) {
         Header(w, 3, 2, 770, 1, 16);
         Raw(w, "HDR");
         Block(w, 384);
         Channel(w, 1, 0, ramp);
         Raw(w, "TL");  // follows the block at once: the 2 data bytes left are not read
       },
       Concat({Bytes("HDR"), Le16s(rampOut), Bytes("TL")}), 0},
      {"stereo mode 2, a = 1000 and b = 10: b' = -490, a' = 755",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 2, 16);
         Block(w, 1, 2);
         Channel(w, 1, 10, {1000});  // q = 0, low = 1000
         Channel(w, 1, 4, {10});
       },
       Le16s({755, -490}), 0},
      {"stereo mode 1: b' = b - (a >> 1), a' = a + b' with arithmetic shifts",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 2, 16);
         Block(w, 1, 1);
         Channel(w, 1, 3, {-7});  // a >> 1 = -4
         Channel(w, 1, 3, {3});   // b' = 7, a' = 0
       },
       Le16s({0, 7}), 0},
      {"Rice value with k = 0 is the count of zero bits with its sign; mode 1 correction",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 1, 16);
         Block(w, 2);
         Channel(w, 1, 0, {-3, 0});  // -3, then -3 + (-(3 >> 1)) = -4
       },
       Le16s({-3, -4}), 0},
      {"mode 0 after residual -40: correction -(40 >> 4) = -2",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 1, 16);
         Block(w, 2);
         Channel(w, 0, 6, {-40, 0});
       },
       Le16s({-40, -42}), 0},
      {"modes 2, 3 and 4 across two blocks (history carries over, residuals restart)",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 12, 1, 16);
         Block(w, 3);
         Channel(w, 3, 4, {10, 10, 10});  // 10, 40, 100 (3x1 - 3x2 + x3 + r)
         Block(w, 3);
         // Mode 4: ((4 x 100 - 3 x 40 + 10) >> 1) = 145, r1 = 0: 145 + 1 = 146; then
         // (4 x 146 - 300 + 40) >> 1 = 162, correction of r1 = 1 (m = 0): 162 - 2 = 160;
         // then (640 - 438 + 100) >> 1 = 151, r1 = -2 and r2 = 1: -(2 >> 1) = -1 -> 150.
         Channel(w, 4, 2, {1, -2, 0});
       },
       Le16s({10, 40, 100, 146, 160, 150}), 0},
      {"mode 2 with two positive residuals: correction 1.5 x (r1 >> 1)",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 6, 1, 16);
         Block(w, 3);
         // 8; 2 x 8 - 0 + (8 >> 1 = 4) + 8 = 28; 2 x 28 - 8 + (m = 4, 4 + 2 = 6) + 0 = 54.
         Channel(w, 2, 3, {8, 8, 0});
       },
       Le16s({8, 28, 54}), 0},
      {"samples wrap to their low 16 bits",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 1, 16);
         Block(w, 2);
         Channel(w, 1, 15, {40000, -1});  // 40000 = 0x9C40; 40000 + (20000 >> 1 ...)
       },
       Le16s({40000, 40000 + 20000 - 1}), 0},
      {"8-bit stereo, separate tables, block count 3: six bytes L R L R L R",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 6, 2, 8);
         w.Put(3, 14);  // symbols: three pairs
         w.Put(1, 1);   // separate tables
         CanonicalCode pre = PreTree();
         SendPreTree(w, pre);
         SendLengths(w, pre, TwoSymbols(0, 1));  // table A: left
         SendLengths(w, pre, TwoSymbols(2, 3));  // table B: right
         CanonicalCode a(TwoSymbols(0, 1)), b(TwoSymbols(2, 3));
         for (int i = 0; i < 3; ++i) {
           a.Write(w, i & 1);
           b.Write(w, 3 - (i & 1));
         }
       },
       {0, 3, 1, 2, 0, 3}, 0},
      {"8-bit stereo, shared tables alternate the channels; mono with raw head and tail",
       [](TestBitWriter& w) {
         Header(w, 1, 1, 4, 2, 8);
         Raw(w, "<");
         w.Put(4, 14);
         w.Put(0, 1);
         CanonicalCode pre = PreTree();
         SendPreTree(w, pre);
         SendLengths(w, pre, TwoSymbols(7, 9));
         CanonicalCode a(TwoSymbols(7, 9));
         for (uint32_t s : {7, 9, 9, 7}) a.Write(w, s);
         Raw(w, ">");
       },
       {'<', 7, 9, 9, 7, '>'}, 0},
      {"8-bit: a block of 0 symbols lasts until the data count runs out",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 5, 1, 8);
         w.Put(0, 14);
         CanonicalCode pre = PreTree();
         SendPreTree(w, pre);
         SendLengths(w, pre, TwoSymbols(0, 200));
         CanonicalCode a(TwoSymbols(0, 200));
         for (int i = 0; i < 5; ++i) a.Write(w, i == 2 ? 200 : 0);
       },
       {0, 0, 200, 0, 0}, 0},
      {"a negative raw count copies nothing",
       [](TestBitWriter& w) {
         Header(w, 0x80000000u, 0xFFFFFFFFu, 0, 1, 16);
       },
       {}, 0},
  };
  SampleHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBitWriter w;
    c.build(w);
    std::vector<uint8_t> packed = w.Finish();
    SampleRun run = h.Decode(packed, c.expected.size());
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.output, c.expected);
    EXPECT_EQ(run.crc, CrcOf(packed, run.output));
    ExpectMatchesReference(run, packed);
  }
}

// Damaged streams stop the samples with 9964; what was decoded is flushed and the tail is still
// copied (as far as the packed data reaches).
TEST(SampleDecoder, RejectsDamagedStreams) {
  std::vector<Case> cases = {
      {"16-bit block of 0 samples",
       [](TestBitWriter& w) {
         Header(w, 0, 2, 8, 1, 16);
         Block(w, 0);
         Raw(w, "TL");
       },
       Bytes("TL"), 9964},
      {"16-bit block of 385 samples",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 2000, 1, 16);
         Block(w, 385);
       },
       {}, 9964},
      {"16-bit block longer than the data left (after a good block)",
       [](TestBitWriter& w) {
         Header(w, 0, 2, 10, 1, 16);
         Block(w, 2);
         Channel(w, 1, 2, {1, 1});
         Block(w, 4);  // 8 bytes, 6 left
         Raw(w, "TL");
       },
       Concat({Le16s({1, 2}), Bytes("TL")}), 9964},
      {"stereo block longer than the data left",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 6, 2, 16);
         Block(w, 2);
       },
       {}, 9964},
      {"predictor mode 5",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 1, 16);
         Block(w, 2);
         Channel(w, 5, 0, {0, 0});
       },
       {}, 9964},
      {"predictor mode 7 on the second channel",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 2, 16);
         Block(w, 1);
         Channel(w, 0, 0, {0});
         Channel(w, 7, 0, {0});
       },
       {}, 9964},
      {"byte symbol 256",
       [](TestBitWriter& w) {
         Header(w, 0, 1, 3, 1, 8);
         w.Put(3, 14);
         CanonicalCode pre = PreTree();
         SendPreTree(w, pre);
         SendLengths(w, pre, AllSymbols());
         CanonicalCode a(AllSymbols());
         a.Write(w, 65);
         a.Write(w, 256);
         Raw(w, "!");  // the tail reads on from where the bad symbol ended
       },
       {65, '!'}, 9964},
      {"byte symbol 257 from table B",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 4, 2, 8);
         w.Put(2, 14);
         w.Put(1, 1);
         CanonicalCode pre = PreTree();
         SendPreTree(w, pre);
         SendLengths(w, pre, AllSymbols());
         SendLengths(w, pre, AllSymbols());
         CanonicalCode a(AllSymbols());
         a.Write(w, 1);
         a.Write(w, 257);
       },
       {1}, 9964},
      {"8-bit stereo with separate tables and an odd data count",
       [](TestBitWriter& w) {
         Header(w, 0, 2, 5, 2, 8);
         w.Put(3, 14);
         w.Put(1, 1);
         CanonicalCode pre = PreTree();
         SendPreTree(w, pre);
         SendLengths(w, pre, TwoSymbols(0, 1));
         SendLengths(w, pre, TwoSymbols(0, 1));
         Raw(w, "TL");
       },
       Bytes("TL"), 9964},
      {"8-bit table that does not build: the tail is still copied",
       [](TestBitWriter& w) {
         Header(w, 1, 2, 100, 1, 8);
         Raw(w, "H");
         w.Put(10, 14);
         CanonicalCode pre = PreTree();
         SendPreTree(w, pre);
         std::vector<uint8_t> incomplete(258, 0);
         incomplete[5] = 1;  // one symbol of length 1
         SendLengths(w, pre, incomplete);
         Raw(w, "TL");
       },
       Bytes("HTL"), 9964},
      {"pre-tree that does not build",
       [](TestBitWriter& w) {
         Header(w, 0, 0, 100, 1, 8);
         w.Put(10, 14);
         for (int i = 0; i < 19; ++i) w.Put(1, 4);  // 19 codes of length 1
       },
       {}, 9964},
  };
  SampleHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBitWriter w;
    c.build(w);
    std::vector<uint8_t> packed = w.Finish();
    SampleRun run = h.Decode(packed);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.output, c.expected);
    ExpectMatchesReference(run, packed);
  }
}

// Rice values are accepted up to 2^21 - 1 and refused from 2^21 on, for any parameter; the
// refusal comes after a bounded number of zero bits even when the stream holds nothing but
// zeros from there on.
TEST(SampleDecoder, RiceValueLimit) {
  const uint32_t limit = SampleDecoder::kRiceValueLimit;
  SampleHarness h;
  for (uint32_t k : {0u, 1u, 10u, 15u}) {
    for (uint32_t value : {limit - 1, limit, limit + (1u << k)}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", value = " + std::to_string(value));
      TestBitWriter w;
      Header(w, 0, 0, 4, 1, 16);
      Block(w, 2);
      w.Put(1, 3);  // mode 1
      w.Put(k, 4);
      Rice(w, -(int32_t)value, k);
      Rice(w, 0, k);
      std::vector<uint8_t> packed = w.Finish();
      SampleRun run = h.Decode(packed);
      if (value < limit) {
        EXPECT_EQ(run.error, 0u);
        // -value, then -value + correction -(value >> 1) (r2 = 0).
        const int32_t s0 = -(int32_t)value, s1 = s0 - (int32_t)(value >> 1);
        EXPECT_EQ(run.output, Le16s({s0, s1}));
      } else {
        EXPECT_EQ(run.error, 9964u);
      }
      ExpectMatchesReference(run, packed);
    }
  }
  // Nothing but zero bits after the header: refused at the limit, not after 2^32 bits.
  TestBitWriter w;
  Header(w, 0, 0, 768, 1, 16);
  Block(w, 384);
  w.Put(1, 3);
  w.Put(0, 4);
  std::vector<uint8_t> packed = w.Finish();
  packed.resize(packed.size() + (limit / 8) + 64, 0);
  SampleRun run = h.Decode(packed);
  EXPECT_EQ(run.error, 9964u);
  ExpectMatchesReference(run, packed);
}

// A stream that claims more data than it holds is refused once the decoder consumes bits
// beyond the packed data, instead of decoding stale bits for 4 GiB.
TEST(SampleDecoder, StopsAtTheEndOfThePackedData) {
  SampleHarness h;
  for (int width : {8, 16}) {
    SCOPED_TRACE(width);
    TestBitWriter w;
    Header(w, 0, 0xFFFFFF, 0xFFFFFFF0u, 2, (uint8_t)width);
    if (width == 16) {
      Block(w, 384, 1);
      Channel(w, 1, 2, std::vector<int32_t>(384, 1));
      Channel(w, 1, 2, std::vector<int32_t>(384, -1));
    } else {
      w.Put(0, 14);
      w.Put(0, 1);
      CanonicalCode pre = PreTree();
      SendPreTree(w, pre);
      SendLengths(w, pre, TwoSymbols(0, 1));
    }
    std::vector<uint8_t> packed = w.Finish();
    SampleRun run = h.Decode(packed);
    EXPECT_EQ(run.error, 9964u);
    EXPECT_LT(run.output.size(), 80000u);
    ExpectMatchesReference(run, packed);
    // A head count far beyond the data: one chunk of zeros, then the stop.
    TestBitWriter raw;
    Header(raw, 0x7FFFFFFF, 0, 0, 1, 16);
    std::vector<uint8_t> rawPacked = raw.Finish();
    run = h.Decode(rawPacked);
    EXPECT_EQ(run.error, 9964u);
    EXPECT_EQ(run.output.size(), (size_t)SampleDecoder::kOutputBytes);
  }
}

// Flushes: 8-bit output in pieces of 36864 bytes, each reported as a progress step that adds to
// the bytes done; raw bytes are written but not counted. A cancel stops at the next symbol.
TEST(SampleDecoder, FlushesProgressAndCancel) {
  const uint32_t n = 100000;
  TestBitWriter w;
  Header(w, 4, 0, n, 1, 8);
  Raw(w, "RIFF");
  w.Put(0, 14);
  CanonicalCode pre = PreTree();
  SendPreTree(w, pre);
  SendLengths(w, pre, TwoSymbols(1, 2));
  CanonicalCode a(TwoSymbols(1, 2));
  for (uint32_t i = 0; i < n; ++i) a.Write(w, 1 + (i % 3 == 0));
  std::vector<uint8_t> packed = w.Finish();
  SampleHarness h;
  SampleRun run = h.Decode(packed, 4 + n);
  EXPECT_EQ(run.error, 0u);
  EXPECT_EQ(run.output.size(), 4u + n);
  EXPECT_EQ(run.progressSteps, (std::vector<uint32_t>{36864, 36864, n - 2 * 36864}));
  EXPECT_EQ(run.pieces, (std::vector<uint32_t>{4, 36864, 36864, n - 2 * 36864}));
  EXPECT_EQ(run.bytesDone, n);
  ExpectMatchesReference(run, packed);

  SampleRun cancelled = h.Decode(packed, 4 + n, 0);
  EXPECT_EQ(cancelled.error, 2926u);
  EXPECT_EQ(cancelled.output.size(), 4u + 36864);  // nothing after the cancelled step
  // The next entry on the same decoder starts from scratch.
  SampleRun again = h.Decode(packed, 4 + n);
  EXPECT_EQ(again.output, run.output);
}

// Random bit streams behind plausible headers, against the reference: long runs of valid-looking
// codes, every kind of refusal, refills inside Rice codes.
TEST(SampleDecoder, RandomStreamsMatchTheReference) {
  std::mt19937 rng(7);
  SampleHarness h;
  for (int iteration = 0; iteration < 1500; ++iteration) {
    TestBitWriter w;
    const uint8_t width = rng() % 2 ? 16 : 8, channels = rng() % 2 ? 2 : 1;
    Header(w, rng() % 40, rng() % 40, rng() % 20000, channels, width);
    const size_t bytes = 20 + rng() % (iteration % 10 == 0 ? 40000 : 600);
    // Mostly one bits make short Rice codes and long 16-bit stretches; some streams are dense.
    const uint32_t density = rng() % 4;
    for (size_t i = 0; i < bytes; ++i) {
      uint32_t b = rng() & 0xFF;
      if (density == 0) b |= rng() & 0xFF;
      if (density == 1) b |= rng() & rng() & 0xFF;
      w.Byte((uint8_t)b);
    }
    std::vector<uint8_t> packed = w.Finish();
    SampleRun run = h.Decode(packed);
    SampleReferenceResult ref = ReferenceSampleDecode(packed);
    ASSERT_EQ(run.error, ref.error) << "iteration " << iteration;
    ASSERT_EQ(run.output, ref.output) << "iteration " << iteration;
    ASSERT_EQ(run.pieces, ref.pieces) << "iteration " << iteration;
    ASSERT_EQ(run.crc, ref.crc) << "iteration " << iteration;
  }
}

}  // namespace
