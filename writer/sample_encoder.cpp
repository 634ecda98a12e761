#include "writer/sample_encoder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>

#include "archive/block_format.h"
#include "common/byte_order.h"
#include "codec/delta_filter.h"
#include "codec/sample_decoder.h"
#include "writer/bit_writer.h"
#include "writer/huffman_encoder.h"

namespace {

constexpr uint32_t kBlockSamples = SampleDecoder::kBlockSamples;
constexpr uint32_t kByteSymbols = 258;
constexpr uint32_t kMaxByteBlockSymbols = (1u << 14) - 1;
// 8-bit stereo blocks: whole frames that fit the 14-bit count both as bytes (shared tables)
// and as pairs (separate tables).
constexpr uint32_t kStereoByteBlockFrames = kMaxByteBlockSymbols / 2;

void WriteLe32(BitWriter& bw, uint32_t v) {
  uint8_t b[4];
  StoreLe32(b, v);
  for (uint8_t byte : b) bw.WriteByte(byte);
}

void WriteRaw(BitWriter& bw, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    bw.Write(LoadBe32(p + i), 32);
  for (; i < n; ++i) bw.WriteByte(p[i]);
}

// ---------------------------------------------------------------------------------------------
// 16-bit samples.

// The decoder's prediction (SamplePrediction, codec/sample_decoder.h) run forwards: the residual
// of each sample. The compressor keeps every channel value within 17 bits and the history equal
// to them, so the residuals stay far below the decoder's limit and all sums fit in 32 bits.
struct History {
  int32_t x1 = 0, x2 = 0, x3 = 0;
};

void Residuals(uint32_t mode, History h, const int32_t* s, uint32_t n, int32_t* r) {
  int32_t r1 = 0, r2 = 0;
  for (uint32_t i = 0; i < n; ++i) {
    r[i] = s[i] - (int32_t)SamplePrediction(mode, (uint32_t)h.x1, (uint32_t)h.x2, (uint32_t)h.x3,
                                            r1, r2);
    r2 = r1;
    r1 = r[i];
    h.x3 = h.x2;
    h.x2 = h.x1;
    h.x1 = s[i];
  }
}

uint64_t RiceBits(const int32_t* r, uint32_t n, uint32_t k) {
  uint64_t bits = (uint64_t)n * (2 + k);
  for (uint32_t i = 0; i < n; ++i) bits += (uint32_t)(r[i] < 0 ? -r[i] : r[i]) >> k;
  return bits;
}

struct ChannelChoice {
  uint32_t mode = 0;
  uint32_t k = 0;
  uint64_t bits = ~0ull;
  int32_t residuals[kBlockSamples];
};

// The cheapest predictor mode and Rice parameter for one channel's block. The cost in k is
// convex around the logarithm of the mean size, so three values of k are tried there.
void ChooseChannel(const History& h, const int32_t* s, uint32_t n, const SampleEncoderOptions& o,
                   ChannelChoice* best) {
  int32_t r[kBlockSamples];
  best->bits = ~0ull;
  for (uint32_t mode = 0; mode < SampleDecoder::kPredictorModes; ++mode) {
    if (o.predictorMode >= 0 && (uint32_t)o.predictorMode != mode) continue;
    Residuals(mode, h, s, n, r);
    uint32_t kFrom = 0, kTo = 15;
    if (o.riceParameter >= 0) {
      kFrom = kTo = (uint32_t)o.riceParameter;
    } else {
      uint64_t sum = 0;
      for (uint32_t i = 0; i < n; ++i) sum += (uint32_t)(r[i] < 0 ? -r[i] : r[i]);
      const uint64_t mean = sum / n;
      uint32_t k0 = 0;
      while (k0 < 15 && (2ull << k0) <= mean) ++k0;
      kFrom = k0 ? k0 - 1 : 0;
      kTo = std::min<uint32_t>(k0 + 1, 15);
    }
    for (uint32_t k = kFrom; k <= kTo; ++k) {
      const uint64_t bits = RiceBits(r, n, k);
      if (bits < best->bits) {
        best->bits = bits;
        best->mode = mode;
        best->k = k;
        memcpy(best->residuals, r, n * sizeof(int32_t));
      }
    }
  }
}

void WriteRice(BitWriter& bw, int32_t r, uint32_t k) {
  const uint32_t v = (uint32_t)(r < 0 ? -r : r);
  if (v >= SampleDecoder::kRiceValueLimit) throw WriterError("sample residual out of range");
  bw.Write(r < 0, 1);
  uint32_t q = v >> k;
  for (; q >= 32; q -= 32) bw.Write(0, 32);
  bw.Write(1, q + 1);  // q zero bits, then the one bit
  bw.Write(v & ((1u << k) - 1), k);
}

void WriteChannel(BitWriter& bw, const ChannelChoice& c, uint32_t n) {
  bw.Write(c.mode, 3);
  bw.Write(c.k, 4);
  for (uint32_t i = 0; i < n; ++i) WriteRice(bw, c.residuals[i], c.k);
}

void Advance(History& h, const int32_t* s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    h.x3 = h.x2;
    h.x2 = h.x1;
    h.x1 = s[i];
  }
}

int32_t Sample16(const uint8_t* p) { return (int16_t)(uint16_t)LoadLe16(p); }

// Block sizes for `samples` per channel: full blocks and a shorter last one. Mono needs at
// least 4 data bytes at every block start, so a last block of one sample becomes two (the
// block before it giving one up), and a lone sample is left to the tail.
std::vector<uint32_t> WordBlocks(size_t samples, uint32_t stereo, uint32_t blockSize) {
  std::vector<uint32_t> blocks;
  for (size_t left = samples; left;) {
    uint32_t n = (uint32_t)std::min<size_t>(left, blockSize);
    blocks.push_back(n);
    left -= n;
  }
  if (!stereo && !blocks.empty() && blocks.back() == 1) {
    blocks.pop_back();
    if (!blocks.empty() && blocks.back() >= 3) {
      blocks.back() -= 1;
      blocks.push_back(2);
    } else if (!blocks.empty()) {
      blocks.back() += 1;  // a block of 2 followed by 1 sample: one block of 3
    }
  }
  return blocks;
}

// One block as it will be written: its choices and residuals, and the channel values the
// decoder predicts (the next block's history).
struct BlockPlan {
  uint32_t n = 0;
  uint32_t stereoMode = 0;
  uint64_t bits = 0;  // header and residuals
  ChannelChoice channel[2];
  int32_t values[2][kBlockSamples];
};

// The cheapest form of the n frames at p for the given history.
void PlanBlock(const uint8_t* p, uint32_t n, uint32_t stereo, const History* history,
               const SampleEncoderOptions& o, BlockPlan* plan, ChannelChoice* trial) {
  plan->n = n;
  plan->stereoMode = 0;
  const uint64_t header = (n == kBlockSamples ? 3 : 14) + 7 * (stereo ? 2 : 1);
  if (!stereo) {
    for (uint32_t i = 0; i < n; ++i) plan->values[0][i] = Sample16(p + 2 * i);
    ChooseChannel(history[0], plan->values[0], n, o, &plan->channel[0]);
    plan->bits = header + plan->channel[0].bits;
    return;
  }
  int32_t left[kBlockSamples], right[kBlockSamples], a[kBlockSamples], b[kBlockSamples];
  for (uint32_t i = 0; i < n; ++i) {
    left[i] = Sample16(p + 4 * i);
    right[i] = Sample16(p + 4 * i + 2);
  }
  plan->bits = ~0ull;
  // Mode 3 decodes as mode 0; it is only used when asked for.
  for (uint32_t mode = 0; mode < 4; ++mode) {
    if (o.stereoMode >= 0 ? (uint32_t)o.stereoMode != mode : mode == 3) continue;
    // The values the decoder predicts, such that its transform gives back left and right
    // (mode 1: b' = b - (a >> 1), a' = a + b'; mode 2: the same b', a' = a + (b' >> 1)).
    for (uint32_t i = 0; i < n; ++i) {
      if (mode == 1) a[i] = left[i] - right[i];
      else if (mode == 2) a[i] = left[i] - (right[i] >> 1);
      else a[i] = left[i];
      b[i] = mode == 1 || mode == 2 ? right[i] + (a[i] >> 1) : right[i];
    }
    ChooseChannel(history[0], a, n, o, &trial[0]);
    ChooseChannel(history[1], b, n, o, &trial[1]);
    if (header + trial[0].bits + trial[1].bits < plan->bits) {
      plan->bits = header + trial[0].bits + trial[1].bits;
      plan->stereoMode = mode;
      plan->channel[0] = trial[0];
      plan->channel[1] = trial[1];
      memcpy(plan->values[0], a, n * sizeof(int32_t));
      memcpy(plan->values[1], b, n * sizeof(int32_t));
    }
  }
}

// Full blocks may go as two halves, each perhaps halved again down to kMinSplit frames, where
// that is cheaper: a short stretch of silence or a transient then gets a parameter of its own.
// The halves are planned left to right, the right one from the history the left one leaves.
constexpr uint32_t kMinSplit = 48;

void PlanRegion(const uint8_t* p, uint32_t n, uint32_t stereo, const History* history,
                const SampleEncoderOptions& o, bool split, std::vector<BlockPlan>* out,
                ChannelChoice* trial) {
  const size_t at = out->size();
  out->emplace_back();
  PlanBlock(p, n, stereo, history, o, &out->back(), trial);
  if (!split || n < 2 * kMinSplit || n % 2) return;
  std::vector<BlockPlan> halves;
  PlanRegion(p, n / 2, stereo, history, o, split, &halves, trial);
  History middle[2] = {history[0], history[1]};
  const uint32_t channels = stereo ? 2 : 1;
  for (const BlockPlan& h : halves)
    for (uint32_t c = 0; c < channels; ++c) Advance(middle[c], h.values[c], h.n);
  PlanRegion(p + (size_t)(n / 2) * 2 * channels, n / 2, stereo, middle, o, split, &halves, trial);
  uint64_t bits = 0;
  for (const BlockPlan& h : halves) bits += h.bits;
  if (bits < (*out)[at].bits) {
    out->resize(at);
    out->insert(out->end(), std::make_move_iterator(halves.begin()),
                std::make_move_iterator(halves.end()));
  }
}

void WriteBlock(BitWriter& bw, const BlockPlan& plan, uint32_t stereo) {
  const uint32_t isLong = plan.n != kBlockSamples;
  bw.Write(isLong, 1);
  bw.Write(plan.stereoMode, 2);
  if (isLong) bw.Write(plan.n, 11);
  WriteChannel(bw, plan.channel[0], plan.n);
  if (stereo) WriteChannel(bw, plan.channel[1], plan.n);
}

// Returns the data bytes the blocks cover; writes them when bw is given.
size_t EncodeWords(BitWriter* bw, const uint8_t* data, size_t dataBytes, uint32_t stereo,
                   const SampleEncoderOptions& o) {
  const uint32_t channels = stereo ? 2 : 1;
  const size_t frames = dataBytes / (2 * channels);
  const std::vector<uint32_t> blocks = WordBlocks(frames, stereo, o.wordBlock);
  size_t coded = 0;
  for (uint32_t n : blocks) coded += n;
  if (!bw) return coded * 2 * channels;

  History history[2];
  std::unique_ptr<ChannelChoice[]> trial(new ChannelChoice[2]);
  std::vector<BlockPlan> plans;
  const uint8_t* p = data;
  for (uint32_t n : blocks) {
    plans.clear();
    // Only full blocks are split: the last one keeps its length (for mono at least 2 frames).
    PlanRegion(p, n, stereo, history, o, o.splitBlocks && n == kBlockSamples, &plans, trial.get());
    for (const BlockPlan& plan : plans) {
      WriteBlock(*bw, plan, stereo);
      for (uint32_t c = 0; c < channels; ++c) Advance(history[c], plan.values[c], plan.n);
    }
    p += (size_t)n * 2 * channels;
  }
  return coded * 2 * channels;
}

// ---------------------------------------------------------------------------------------------
// 8-bit samples.

// The residual that makes the filter produce v; the filter itself then takes it, so its
// statistics and predictor switches are exactly the decoder's.
uint8_t ByteResidual(SampleByteFilter& f, uint8_t v) {
  const uint8_t x = f.predictor == 0 ? v : (uint8_t)(f.Prediction() - v);
  if (f.Decode(x) != v) throw WriterError("byte filter out of step");
  return x;
}

struct ByteTables {
  HuffmanCode a, b;
  PreTreeGroup group;
  uint64_t bits = 0;
};

void BuildTables(const uint32_t* freqA, const uint32_t* freqB, ByteTables* t) {
  t->a.Build(freqA, kByteSymbols, 15);
  t->group.Add(t->a.lengths.data(), kByteSymbols);
  t->bits = CodedBits(freqA, t->a.lengths.data(), kByteSymbols);
  if (freqB) {
    t->b.Build(freqB, kByteSymbols, 15);
    t->group.Add(t->b.lengths.data(), kByteSymbols);
    t->bits += CodedBits(freqB, t->b.lengths.data(), kByteSymbols);
  }
  t->group.Finish();
  t->bits += t->group.Bits();
}

size_t EncodeBytes(BitWriter* bw, const uint8_t* data, size_t dataBytes, uint32_t stereo,
                   const SampleEncoderOptions& o) {
  // Separate tables code pairs, and a block header sends the channel back to the left one, so
  // stereo keeps whole frames throughout.
  const size_t count = stereo ? dataBytes & ~(size_t)1 : dataBytes;
  if (!bw) return count;
  const uint32_t perBlock = o.byteBlock ? o.byteBlock
                                        : stereo ? kStereoByteBlockFrames : kMaxByteBlockSymbols;
  if (perBlock == 0 || perBlock * (stereo ? 2 : 1) > kMaxByteBlockSymbols)
    throw WriterError("8-bit block size out of range");
  std::unique_ptr<SampleByteFilter[]> filters(new SampleByteFilter[2]);
  filters[0].Reset(0, stereo ? 511 : 1023);
  filters[1].Reset(0, 511);
  std::vector<uint8_t> residuals;
  const size_t step = (size_t)perBlock * (stereo ? 2 : 1);
  for (size_t at = 0; at < count; at += step) {
    const size_t n = std::min(step, count - at);
    residuals.resize(n);
    uint32_t freqL[kByteSymbols] = {}, freqR[kByteSymbols] = {}, freqAll[kByteSymbols] = {};
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = stereo ? (uint32_t)(i & 1) : 0;
      residuals[i] = ByteResidual(filters[c], data[at + i]);
      (c ? freqR : freqL)[residuals[i]]++;
      freqAll[residuals[i]]++;
    }
    ByteTables shared, separate;
    BuildTables(freqAll, nullptr, &shared);
    bool useSeparate = false;
    if (stereo) {
      BuildTables(freqL, freqR, &separate);
      useSeparate = o.separateTables >= 0 ? o.separateTables == 1 : separate.bits < shared.bits;
    }
    const ByteTables& t = useSeparate ? separate : shared;
    bw->Write((uint32_t)(useSeparate ? n / 2 : n), 14);
    if (stereo) bw->Write(useSeparate, 1);
    t.group.Write(*bw);
    if (useSeparate) {
      for (size_t i = 0; i < n; i += 2) {
        t.a.Put(*bw, residuals[i]);
        t.b.Put(*bw, residuals[i + 1]);
      }
    } else {
      for (size_t i = 0; i < n; ++i) t.a.Put(*bw, residuals[i]);
    }
  }
  return count;
}

}  // namespace

bool ParsePcmWav(const uint8_t* data, size_t size, WavLayout* layout) {
  if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return false;
  bool haveFormat = false;
  WavLayout w;
  for (size_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = data + at;
    const size_t length = LoadLe32(chunk + 4);
    const size_t body = at + 8;
    if (memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || body + 16 > size) return false;
      const uint32_t tag = LoadLe16(data + body), channels = LoadLe16(data + body + 2);
      const uint32_t align = LoadLe16(data + body + 12), bits = LoadLe16(data + body + 14);
      if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
          align != channels * bits / 8)
        return false;
      w.channels = channels;
      w.bits = bits;
      haveFormat = true;
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      w.dataOffset = body;
      w.dataBytes = std::min(length, size - body);
      *layout = w;
      return true;
    }
    if (length > size - body) return false;
    at = body + length + (length & 1);  // chunks are padded to even sizes
  }
  return false;
}

std::vector<uint8_t> EncodeSampleStream(const uint8_t* data, size_t size, const SampleLayout& layout,
                                        const SampleEncoderOptions& options) {
  if (size >= 0x80000000u) throw WriterError("the sample codec takes files below 2 GiB");
  if (layout.head > size || layout.dataBytes > size - layout.head)
    throw WriterError("sample layout outside the data");
  if ((layout.channels != 1 && layout.channels != 2) || (layout.bits != 8 && layout.bits != 16))
    throw WriterError("the sample codec takes 8 or 16 bits, 1 or 2 channels");
  if (options.wordBlock < 1 || options.wordBlock > kBlockSamples)
    throw WriterError("16-bit block size out of range");
  const uint32_t stereo = layout.channels == 2;
  const uint8_t* samples = data + layout.head;
  const size_t dataCount = layout.bits == 16
                               ? EncodeWords(nullptr, samples, layout.dataBytes, stereo, options)
                               : EncodeBytes(nullptr, samples, layout.dataBytes, stereo, options);
  const size_t tail = size - layout.head - dataCount;

  BitWriter bw;
  bw.Reserve(size / 2 + 64);
  WriteLe32(bw, layout.head);
  WriteLe32(bw, (uint32_t)tail);
  WriteLe32(bw, (uint32_t)dataCount);
  bw.WriteByte((uint8_t)layout.channels);
  bw.WriteByte((uint8_t)layout.bits);
  WriteLe32(bw, 0);  // not interpreted
  WriteRaw(bw, data, layout.head);
  if (layout.bits == 16) EncodeWords(&bw, samples, dataCount, stereo, options);
  else EncodeBytes(&bw, samples, dataCount, stereo, options);
  WriteRaw(bw, samples + dataCount, tail);
  return bw.Finish();
}

std::optional<std::vector<uint8_t>> EncodeWavStream(const uint8_t* data, size_t size) {
  WavLayout w;
  if (size >= 0x80000000u || !ParsePcmWav(data, size, &w)) return std::nullopt;
  SampleLayout layout;
  layout.head = (uint32_t)w.dataOffset;
  layout.dataBytes = w.dataBytes;
  layout.channels = w.channels;
  layout.bits = w.bits;
  return EncodeSampleStream(data, size, layout);
}

std::vector<uint8_t> SampleStreamHeader(const std::vector<uint8_t>& stream) {
  if (stream.size() < 20) throw WriterError("not a sample codec stream");
  std::vector<uint8_t> header(SampleDecoder::kHeaderBytes);
  // Byte i of the stream is byte 3 - i % 4 of its little-endian 32-bit word.
  for (size_t i = 0; i < header.size(); ++i) header[i] = stream[i / 4 * 4 + 3 - i % 4];
  return header;
}

namespace {

class SampleEntryEncoder : public EntryEncoder {
 public:
  SampleEntryEncoder(std::unique_ptr<EntryEncoder> fallback, bool always, bool solid)
      : fallback_(std::move(fallback)), always_(always), solid_(solid) {}

  std::unique_ptr<EntryEncoder> NewStream(uint64_t streamBytes, bool solid) const override {
    std::unique_ptr<EntryEncoder> fallback;
    if (fallback_) {
      fallback = fallback_->NewStream(streamBytes, solid);
      if (!fallback) return nullptr;
    }
    return std::make_unique<SampleEntryEncoder>(std::move(fallback), always_, solid);
  }

  // A WAV file (RIFF ... WAVE) goes in a stream of its own, where the sample codec may take it.
  bool StandsAlone(const FileEntryInput& item) const override {
    uint8_t head[12] = {};
    size_t got = 0;
    if (item.diskPath.empty()) {
      got = std::min<size_t>(item.data.size(), sizeof head);
      if (got) memcpy(head, item.data.data(), got);
    } else {
      // Only a regular file is opened here (a FIFO would wait for a writer); anything else is
      // left to the reading of the entry, which reports it.
      std::error_code error;
      if (!std::filesystem::is_regular_file(item.diskPath, error)) return false;
      if (FILE* f = fopen(item.diskPath.string().c_str(), "rb")) {
        got = fread(head, 1, sizeof head, f);
        fclose(f);
      }
    }
    return got == sizeof head && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
  }

  // Entries too large to hold whole go to the fallback as they are.
  bool EncodesInPieces(uint64_t size) const override {
    return fallback_ && fallback_->EncodesInPieces(size);
  }
  EncodedEntry EncodePieces(uint64_t size,
                            const std::function<bool(uint8_t*, size_t)>& read) override {
    fallback_->progress = progress;
    EncodedEntry e = fallback_->EncodePieces(size, read);
    fallback_->progress = nullptr;
    return e;
  }

  EncodedEntry Encode(const uint8_t* data, size_t size) override {
    // In a solid stream every entry goes to the fallback: a method-5 entry would leave a gap in
    // the stream the next entry continues.
    std::optional<std::vector<uint8_t>> stream;
    if (!solid_) stream = EncodeWavStream(data, size);
    if (!stream || !always_) {
      EncodedEntry other;
      if (fallback_) {
        fallback_->progress = progress;
        other = fallback_->Encode(data, size);
        fallback_->progress = nullptr;
      } else {
        other.packed.assign(data, data + size);
        other.method = kMethodStored;
      }
      if (!stream || stream->size() >= other.packed.size()) return other;
    }
    EncodedEntry e;
    e.packed = std::move(*stream);
    e.method = kMethodSample;
    e.crcPrefix = SampleStreamHeader(e.packed);
    return e;
  }

 private:
  std::unique_ptr<EntryEncoder> fallback_;
  bool always_;
  bool solid_;
};

}  // namespace

std::unique_ptr<EntryEncoder> MakeSampleEntryEncoder(std::unique_ptr<EntryEncoder> fallback,
                                                     bool always, bool solid) {
  return std::make_unique<SampleEntryEncoder>(std::move(fallback), always, solid);
}
