// The sample codec's compressor through the real decoder: every variant and every choice it can
// make on synthetic and extreme signals, WAV parsing, and method-5 entries in real archives
// tested and extracted by the reader.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "archive/archive_reader.h"
#include "archive/block_format.h"
#include "archive/crc32.h"
#include "codec/sample_decoder.h"
#include "tests/codec/codec_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/writer/lz_roundtrip.h"
#include "writer/archive_writer.h"
#include "writer/lz_entry_encoder.h"
#include "writer/sample_encoder.h"

namespace {

namespace fs = std::filesystem;

// The decoder of an extraction run, in memory.
class SampleDecodeRun {
 public:
  SampleDecodeRun() {
    if (!input_.Create(&source_) || !decoder_.Create(&input_, &entry_, &sink_)) abort();
  }
  ~SampleDecodeRun() {
    decoder_.Destroy();
    input_.Destroy();
  }
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& packed, uint32_t* error) {
    source_.ServeInPlace(packed);
    source_.reads.clear();
    sink_.Clear();
    entry_ = EntryRecord{};
    entry_.dataCrc = 0xFFFFFFFFu;
    decoder_.DecodeEntry();
    *error = sink_.error;
    return sink_.output;
  }
  const SampleHeader& Header() const { return decoder_.Header(); }

 private:
  EntryRecord entry_{};
  MemorySource source_;
  MemorySink sink_{&entry_, Crc32Update};
  PackedInput input_;
  SampleDecoder decoder_;
};

SampleDecodeRun& Decoder() {
  static SampleDecodeRun* run = new SampleDecodeRun;
  return *run;
}

// Encodes with the options and checks that the decoder gives the data back; returns the
// stream's size.
size_t RoundTrip(const std::vector<uint8_t>& data, const SampleLayout& layout,
                 const SampleEncoderOptions& options = {}) {
  std::vector<uint8_t> packed = EncodeSampleStream(data.data(), data.size(), layout, options);
  uint32_t error = 0;
  std::vector<uint8_t> out = Decoder().Decode(packed, &error);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data);
  return packed.size();
}

SampleLayout Layout(uint32_t bits, uint32_t channels, uint32_t head, size_t dataBytes) {
  SampleLayout l;
  l.bits = bits;
  l.channels = channels;
  l.head = head;
  l.dataBytes = dataBytes;
  return l;
}

// Samples of one of several kinds, 16-bit little-endian or 8-bit unsigned, interleaved.
enum Signal { kMusic, kNoise, kSquare, kSilence, kExtremes };
std::vector<uint8_t> Samples(Signal kind, uint32_t bits, uint32_t channels, size_t frames,
                             uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  for (size_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      double s = 0;
      switch (kind) {
        case kMusic: s = 0.5 * sin(0.03 * i + c) + 0.3 * sin(0.0071 * i * (c + 1)) + 0.01 * ((rng() % 200) / 100.0 - 1); break;
        case kNoise: s = (rng() % 65536) / 32768.0 - 1; break;
        case kSquare: s = (i / (1 + c)) % 2 ? 1 : -1; break;  // full scale, every sample or two
        case kSilence: s = 0; break;
        case kExtremes: s = (rng() % 3 == 0) ? 1 : -1; if (c) s = -s; break;
      }
      if (bits == 16) {
        int32_t x = (int32_t)lround(s * 32767.5 - 0.5);
        x = std::max(-32768, std::min(32767, x));
        v.push_back((uint8_t)x);
        v.push_back((uint8_t)((uint32_t)x >> 8));
      } else {
        v.push_back((uint8_t)std::max(0L, std::min(255L, lround(128 + s * 127.5))));
      }
    }
  }
  return v;
}

TEST(SampleEncoder, EveryVariantAndLength) {
  for (uint32_t bits : {8u, 16u}) {
    for (uint32_t channels : {1u, 2u}) {
      // Around the block sizes, one sample, nothing; and odd byte counts for the tail.
      for (size_t frames : {0, 1, 2, 3, 383, 384, 385, 767, 768, 769, 770, 5000}) {
        for (size_t extra : {0, 1, 3}) {
          SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " ch, " +
                       std::to_string(frames) + " frames + " + std::to_string(extra));
          std::vector<uint8_t> data = {'H', 'E', 'A', 'D'};
          std::vector<uint8_t> s = Samples(kMusic, bits, channels, frames, (uint32_t)frames);
          data.insert(data.end(), s.begin(), s.end());
          for (size_t i = 0; i < extra; ++i) data.push_back((uint8_t)(0xA0 + i));
          RoundTrip(data, Layout(bits, channels, 4, s.size() + extra));
        }
      }
    }
  }
}

// What the decoder is told: the data count covers exactly the samples the variant decodes, and
// what is left goes to the tail.
TEST(SampleEncoder, RoundsTheDataCountForTheVariant) {
  struct Case {
    uint32_t bits, channels;
    size_t dataBytes;
    uint32_t dataCount;
  } cases[] = {
      {16, 1, 770, 770},      // 385 samples: blocks of 383 and 2
      {16, 1, 771, 770},      // an odd byte to the tail
      {16, 1, 2, 0},          // one sample cannot be decoded
      {16, 1, 6, 6},          // three samples: one block of 3
      {16, 2, 770, 768},      // 192 frames, 2 bytes to the tail
      {8, 2, 7, 6},           // whole frames for 8-bit stereo
      {8, 1, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + "/" + std::to_string(c.channels) + " " +
                 std::to_string(c.dataBytes));
    std::vector<uint8_t> data = Samples(kMusic, 8, 1, c.dataBytes + 9, 3);
    std::vector<uint8_t> packed = EncodeSampleStream(data.data(), data.size(),
                                                     Layout(c.bits, c.channels, 5, c.dataBytes));
    uint32_t error = 0;
    EXPECT_EQ(Decoder().Decode(packed, &error), data);
    EXPECT_EQ(Decoder().Header().headCount, 5u);
    EXPECT_EQ(Decoder().Header().dataCount, 0u);  // counted down to the end
    // The stream's own count, from its bytes (byte i is byte 3 - i % 4 of its word).
    uint32_t dataCount = 0;
    for (int i = 0; i < 4; ++i) dataCount |= (uint32_t)packed[8 + 3 - i] << (8 * i);
    EXPECT_EQ(dataCount, c.dataCount);
  }
}

// Every predictor mode, stereo mode and a fixed Rice parameter, forced, on signals that push
// the residuals to their extremes: full-scale noise, square waves that flip every sample, the
// two channels at opposite ends.
TEST(SampleEncoder, ForcedChoicesOnExtremeSignals) {
  for (Signal kind : {kMusic, kNoise, kSquare, kExtremes, kSilence}) {
    for (uint32_t channels : {1u, 2u}) {
      std::vector<uint8_t> data = Samples(kind, 16, channels, 1000, 11);
      for (int mode = 0; mode < 5; ++mode) {
        for (int stereo = 0; stereo < (channels == 2 ? 4 : 1); ++stereo) {
          SCOPED_TRACE("signal " + std::to_string(kind) + ", " + std::to_string(channels) +
                       " ch, predictor " + std::to_string(mode) + ", stereo mode " +
                       std::to_string(stereo));
          SampleEncoderOptions o;
          o.predictorMode = mode;
          o.stereoMode = channels == 2 ? stereo : -1;
          RoundTrip(data, Layout(16, channels, 0, data.size()), o);
          o.riceParameter = kind == kSilence ? 0 : 15;
          RoundTrip(data, Layout(16, channels, 0, data.size()), o);
        }
      }
    }
  }
}

// Small blocks: many block headers, every history hand-over between blocks and modes.
TEST(SampleEncoder, SmallBlocks) {
  for (uint32_t block : {1u, 2u, 7u}) {
    for (uint32_t channels : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(block) + " per block, " + std::to_string(channels) + " ch");
      std::vector<uint8_t> words = Samples(kMusic, 16, channels, 301, block);
      SampleEncoderOptions o;
      o.wordBlock = block;
      RoundTrip(words, Layout(16, channels, 0, words.size()), o);
      std::vector<uint8_t> bytes = Samples(kMusic, 8, channels, 3001, block);
      o.byteBlock = block * 50;
      for (int separate : {0, 1}) {
        o.separateTables = channels == 2 ? separate : -1;
        RoundTrip(bytes, Layout(8, channels, 0, bytes.size()), o);
      }
    }
  }
}

// The choices by size pay off: mid/side on a stereo signal whose channels are nearly equal,
// split blocks on bursts in silence, and separate tables for 8-bit channels with different
// statistics.
TEST(SampleEncoder, ChoicesBySize) {
  std::vector<uint8_t> words;
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    int32_t l = (int32_t)(20000 * sin(0.05 * i)) + (int32_t)(rng() % 64);
    int32_t r = l + (int32_t)(rng() % 16);
    for (int32_t x : {l, r}) {
      words.push_back((uint8_t)x);
      words.push_back((uint8_t)((uint32_t)x >> 8));
    }
  }
  SampleEncoderOptions plain;
  plain.stereoMode = 0;
  const size_t chosen = RoundTrip(words, Layout(16, 2, 0, words.size()));
  const size_t identity = RoundTrip(words, Layout(16, 2, 0, words.size()), plain);
  EXPECT_LT(chosen * 100, identity * 90);

  // Silence broken by short bursts: halves of blocks get a parameter of their own.
  std::vector<uint8_t> bursts;
  for (int i = 0; i < 30000; ++i) {
    const int32_t x = (i % 384) < 40 ? (int32_t)(rng() % 20000) - 10000 : 0;
    bursts.push_back((uint8_t)x);
    bursts.push_back((uint8_t)((uint32_t)x >> 8));
  }
  SampleEncoderOptions whole;
  whole.splitBlocks = false;
  const size_t split = RoundTrip(bursts, Layout(16, 1, 0, bursts.size()));
  const size_t unsplit = RoundTrip(bursts, Layout(16, 1, 0, bursts.size()), whole);
  EXPECT_LT(split * 100, unsplit * 80);

  std::vector<uint8_t> bytes;
  for (int i = 0; i < 40000; ++i) {
    bytes.push_back((uint8_t)(128 + (rng() % 3)));  // nearly constant
    bytes.push_back((uint8_t)(rng() % 256));          // noise
  }
  SampleEncoderOptions shared;
  shared.separateTables = 0;
  const size_t bySize = RoundTrip(bytes, Layout(8, 2, 0, bytes.size()));
  const size_t oneTable = RoundTrip(bytes, Layout(8, 2, 0, bytes.size()), shared);
  EXPECT_LT(bySize * 100, oneTable * 90);
}

std::vector<uint8_t> Chunk(const char* id, std::vector<uint8_t> body) {
  std::vector<uint8_t> v(id, id + 4);
  const uint32_t n = (uint32_t)body.size();
  for (int i = 0; i < 4; ++i) v.push_back((uint8_t)(n >> (8 * i)));
  v.insert(v.end(), body.begin(), body.end());
  if (n & 1) v.push_back(0);
  return v;
}

std::vector<uint8_t> Fmt(uint32_t tag, uint32_t channels, uint32_t bits) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t x, int n) {
    for (int i = 0; i < n; ++i) b.push_back((uint8_t)(x >> (8 * i)));
  };
  put(tag, 2);
  put(channels, 2);
  put(22050, 4);
  put(22050 * channels * bits / 8, 4);
  put(channels * bits / 8, 2);
  put(bits, 2);
  return b;
}

std::vector<uint8_t> Riff(std::vector<std::vector<uint8_t>> chunks) {
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  for (auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> v = Chunk("RIFF", body);
  return v;
}

TEST(SampleEncoder, ParsesPcmWav) {
  std::vector<uint8_t> pcm = Samples(kMusic, 16, 2, 100, 1);
  // A chunk of odd size before the format (padded), a chunk after the data.
  std::vector<uint8_t> wav = Riff({Chunk("LIST", {1, 2, 3}), Chunk("fmt ", Fmt(1, 2, 16)),
                                   Chunk("data", pcm), Chunk("id3 ", {9, 9, 9, 9})});
  WavLayout w;
  ASSERT_TRUE(ParsePcmWav(wav.data(), wav.size(), &w));
  EXPECT_EQ(w.channels, 2u);
  EXPECT_EQ(w.bits, 16u);
  EXPECT_EQ(w.dataOffset, 12u + 12 + 24 + 8);
  EXPECT_EQ(w.dataBytes, pcm.size());
  std::optional<std::vector<uint8_t>> stream = EncodeWavStream(wav.data(), wav.size());
  ASSERT_TRUE(stream);
  uint32_t error = 0;
  EXPECT_EQ(Decoder().Decode(*stream, &error), wav);
  EXPECT_EQ(Decoder().Header().tailCount, 12u);

  // A data chunk that claims more than the file holds: the samples the file has.
  std::vector<uint8_t> cut(wav.begin(), wav.begin() + (long)w.dataOffset + 101);
  ASSERT_TRUE(ParsePcmWav(cut.data(), cut.size(), &w));
  EXPECT_EQ(w.dataBytes, 101u);
  stream = EncodeWavStream(cut.data(), cut.size());
  ASSERT_TRUE(stream);
  EXPECT_EQ(Decoder().Decode(*stream, &error), cut);

  const std::vector<std::vector<uint8_t>> refused = {
      Riff({Chunk("fmt ", Fmt(3, 2, 16)), Chunk("data", pcm)}),       // float
      Riff({Chunk("fmt ", Fmt(1, 2, 24)), Chunk("data", pcm)}),       // 24-bit
      Riff({Chunk("fmt ", Fmt(1, 6, 16)), Chunk("data", pcm)}),       // 6 channels
      Riff({Chunk("data", pcm), Chunk("fmt ", Fmt(1, 2, 16))}),       // data before format
      Riff({Chunk("fmt ", Fmt(1, 2, 16))}),                           // no data
      std::vector<uint8_t>(wav.begin(), wav.begin() + 30),           // cut in the format
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '},
  };
  for (const auto& bad : refused) {
    EXPECT_FALSE(ParsePcmWav(bad.data(), bad.size(), &w));
    EXPECT_FALSE(EncodeWavStream(bad.data(), bad.size()));
  }
}

// Method-5 entries in an archive: chosen where smaller than the LZ stream, extracted and tested
// by the reader, and the stream header counts in the CRC although it is not output.
class SampleArchive : public ::testing::Test {
 protected:
  using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
  // An archive of the files (name, contents) made with the encoder.
  void WriteArchive(const std::string& archive, const Files& files, EntryEncoder* encoder) {
    WriterOptions options;
    options.encoder = encoder;
    WriteArchive(archive, files, options);
  }
  void WriteArchive(const std::string& archive, const Files& files, const WriterOptions& options) {
    ArchiveWriter w(dir_ / archive, options);
    for (const auto& [name, data] : files) {
      FileEntryInput f;
      f.name = name;
      f.data = data;
      w.AddFile(f);
    }
    w.Finish();
  }
  uint32_t Run(const std::string& archive, bool test, const fs::path& target) {
    std::unique_ptr<ArchiveReader> owned(new ArchiveReader);
    ArchiveReader* r = owned.get();
    r->OpenArchive(dir_.Inner(archive).c_str());
    uint32_t error = r->GetError();
    if (!error) {
      ExtractOptions o = {};
      o.size = sizeof o;
      o.KeepPaths = 1;
      std::string inner = target.string();
      for (char& c : inner)
        if (c == '/') c = '\\';
      snprintf(o.TargetDir, sizeof o.TargetDir, "%s", inner.c_str());
      r->SetOptions(kOptionsExtract, &o);
      if (test) {
        r->Test();
      } else {
        ItemList* masks = r->CreateList(kListMasks);
        r->AddMask(masks, "*.*");
        r->Extract(masks, nullptr, nullptr);
        r->DestroyList(masks);
      }
      error = r->GetError();
    }
    r->CloseArchive();
    return error;
  }

  std::map<std::string, uint8_t> Methods(const std::string& archive) {
    std::map<std::string, uint8_t> m;
    std::ifstream in(dir_ / archive, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ArchiveReader r;
    r.OpenArchive(dir_.Inner(archive).c_str());
    r.state.archiveHandle = FileOpen(r.state.archivePath, "rb");
    uint64_t start;
    uint32_t size;
    r.FindArchiveStart(r.state.archiveHandle, &start, &size);
    r.state.cursor = start + size;
    char name[kPathSize];
    EntryInfo e;
    InitEntryInfo(&e, name);
    while (r.ReadNextHeader(&e)) {
      if (!e.isEntry) continue;
      m[e.name] = e.method;
      flags_[e.name] = e.flags;
      offsets_[e.name] = e.headerOffset + e.headerSize;
    }
    ReleaseEntryComment(&e);
    FileClose(r.state.archiveHandle);
    r.state.archiveHandle = kInvalidFile;
    r.CloseArchive();
    return m;
  }

  TempDir dir_;
  std::map<std::string, uint64_t> offsets_;
  std::map<std::string, uint32_t> flags_;  // header flags, filled by Methods
};

TEST_F(SampleArchive, ChoosesTheSmallerStream) {
  std::vector<uint8_t> noise = MakeWav(16, 1, 20000, 4);
  std::mt19937 rng(9);
  for (size_t i = 44; i < noise.size(); ++i) noise[i] = (uint8_t)rng();
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"music16.wav", MakeWav(16, 2, 30000, 1)}, {"noise.wav", noise}, {"notes.txt", TextLike(20000, 5)}};
  std::unique_ptr<EntryEncoder> lz = MakeLzEntryEncoder(5, false, 0);
  std::unique_ptr<EntryEncoder> encoder = MakeSampleEntryEncoder(MakeLzEntryEncoder(5, false, 0));
  WriteArchive("a.orx", files, encoder.get());
  std::map<std::string, uint8_t> methods = Methods("a.orx");
  EXPECT_EQ(methods["music16.wav"], kMethodSample);
  EXPECT_NE(methods["notes.txt"], kMethodSample);
  // Noise: the smaller of the two, whichever it is.
  std::vector<uint8_t> sampleStream = *EncodeWavStream(noise.data(), noise.size());
  EncodedEntry byLz = lz->Encode(noise.data(), noise.size());
  EXPECT_EQ(methods["noise.wav"], sampleStream.size() < byLz.packed.size() ? kMethodSample : byLz.method);
  EXPECT_EQ(Run("a.orx", false, dir_.path() / "out"), 0u);
  for (auto& [name, data] : files) {
    std::ifstream in(dir_.path() / "out" / name, std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(got == data) << name;
  }
}

// Among solid groups each WAV file is a stream of its own, where the sample codec may take it:
// the group in front of it ends there and a new one starts behind it (a method-5 entry inside a
// group would leave a gap in the stream the next entry continues). The same archive on one
// thread and on several.
TEST_F(SampleArchive, WavFilesStandAloneAmongSolidGroups) {
  std::vector<uint8_t> notWav = TextLike(20000, 8);
  memcpy(notWav.data(), "RIFF\0\0\0\0AVI ", 12);
  const Files files = {
      {"a.txt", TextLike(20000, 5)},     {"b.txt", TextLike(20000, 6)},
      {"music16.wav", MakeWav(16, 2, 30000, 1)}, {"c.txt", TextLike(20000, 7)},
      {"d.avi", notWav},                 {"speech8.wav", MakeWav(8, 1, 30000, 3)},
      {"stereo8.wav", MakeWav(8, 2, 20000, 4)},  {"e.txt", TextLike(20000, 9)},
  };
  std::vector<uint8_t> first;
  for (unsigned threads : {1u, 4u}) {
    std::unique_ptr<EntryEncoder> encoder =
        MakeSampleEntryEncoder(MakeLzEntryEncoder(5, true, 0), true, true);
    WriterOptions options;
    options.encoder = encoder.get();
    options.solid = true;
    options.solidGroupBytes = 16u << 20;
    options.threads = threads;
    WriteArchive("g.orx", files, options);
    std::map<std::string, uint8_t> methods = Methods("g.orx");
    struct Expect {
      const char* name;
      bool sample;
      bool solid;  // FHF_SOLID: continues the previous entry's stream
    } expect[] = {{"a.txt", false, false},      {"b.txt", false, true},
                  {"music16.wav", true, false}, {"c.txt", false, false},
                  {"d.avi", false, true},       {"speech8.wav", true, false},
                  {"stereo8.wav", true, false}, {"e.txt", false, false}};
    for (const Expect& x : expect) {
      EXPECT_EQ(methods[x.name] == kMethodSample, x.sample) << x.name;
      EXPECT_EQ((flags_[x.name] & FHF_SOLID) != 0, x.solid) << x.name;
    }
    std::ifstream in(dir_ / "g.orx", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (first.empty()) first = bytes;
    else EXPECT_TRUE(bytes == first) << "threads " << threads;
    const fs::path out = dir_.path() / ("out" + std::to_string(threads));
    EXPECT_EQ(Run("g.orx", false, out), 0u);
    for (auto& [name, data] : files) {
      std::ifstream f(out / name, std::ios::binary);
      std::vector<uint8_t> got((std::istreambuf_iterator<char>(f)), {});
      EXPECT_TRUE(got == data) << name;
    }
  }
  // In one stream through the whole archive every entry goes to the LZ coder, in order.
  std::unique_ptr<EntryEncoder> encoder =
      MakeSampleEntryEncoder(MakeLzEntryEncoder(5, true, 0), true, true);
  WriterOptions options;
  options.encoder = encoder.get();
  options.solid = true;
  options.solidGroupBytes = 0;
  WriteArchive("one.orx", files, options);
  for (auto& [name, method] : Methods("one.orx")) {
    EXPECT_NE(method, kMethodSample) << name;
    EXPECT_EQ((flags_[name] & FHF_SOLID) != 0, name != "a.txt") << name;
  }
  EXPECT_EQ(Run("one.orx", false, dir_.path() / "one"), 0u);
}

// Whether an entry stands alone is told from its first bytes: a WAV file on disk or in memory
// does, other data and a file too short do not, and a FIFO is not opened (it would wait for a
// writer).
TEST_F(SampleArchive, TellsWavFilesByTheirFirstBytes) {
  std::unique_ptr<EntryEncoder> encoder =
      MakeSampleEntryEncoder(MakeLzEntryEncoder(5, true, 0), false, true);
  const std::vector<uint8_t> wav = MakeWav(16, 1, 1000, 2);
  std::vector<uint8_t> avi = wav;
  memcpy(avi.data() + 8, "AVI ", 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool alone;
  } cases[] = {{"tone.wav", wav, true},
               {"movie.avi", avi, false},
               {"short.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 11), false},
               {"text.wav", TextLike(100, 1), false}};
  for (const Case& c : cases) {
    FileEntryInput inMemory;
    inMemory.name = c.name;
    inMemory.data = c.data;
    EXPECT_EQ(encoder->StandsAlone(inMemory), c.alone) << c.name;
    FileEntryInput onDisk;
    onDisk.name = c.name;
    onDisk.diskPath = dir_.path() / c.name;
    std::ofstream(onDisk.diskPath, std::ios::binary)
        .write((const char*)c.data.data(), (std::streamsize)c.data.size());
    EXPECT_EQ(encoder->StandsAlone(onDisk), c.alone) << c.name;
  }
  FileEntryInput fifo;
  fifo.name = "pipe.wav";
  fifo.diskPath = dir_.path() / "pipe.wav";
  ASSERT_EQ(mkfifo(fifo.diskPath.c_str(), 0600), 0);
  EXPECT_FALSE(encoder->StandsAlone(fifo));
}

TEST_F(SampleArchive, ExtractedAndTested) {
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"music16.wav", MakeWav(16, 2, 30000, 1)},
      {"speech16.wav", MakeWav(16, 1, 30001, 2)},
      {"speech8.wav", MakeWav(8, 1, 30000, 3)},
      {"stereo8.wav", MakeWav(8, 2, 20000, 4)},
      {"notes.txt", TextLike(20000, 5)},
  };
  // Every WAV file coded with the sample codec, the rest stored.
  std::unique_ptr<EntryEncoder> encoder = MakeSampleEntryEncoder(nullptr, true);
  WriteArchive("a.orx", files, encoder.get());
  std::map<std::string, uint8_t> methods = Methods("a.orx");
  for (auto& [name, data] : files)
    EXPECT_EQ(methods[name], name == "notes.txt" ? kMethodStored : kMethodSample) << name;

  // Test mode: every entry decoded and checked, nothing written.
  fs::create_directories(dir_.path() / "tested");
  EXPECT_EQ(Run("a.orx", true, dir_.path() / "tested"), 0u);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "tested"));

  EXPECT_EQ(Run("a.orx", false, dir_.path() / "out"), 0u);
  for (auto& [name, data] : files) {
    std::ifstream in(dir_.path() / "out" / name, std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(got == data) << name;
  }

  // The header's last 4 bytes are not interpreted, yet they count in the CRC: changed, the
  // entry decodes to the same bytes and fails its check, in test mode as when extracting.
  std::string damaged = dir_ / "damaged.orx";
  fs::copy_file(dir_ / "a.orx", damaged);
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    // Stream byte 14 is byte 1 of the fourth word.
    f.seekp((std::streamoff)(offsets_["music16.wav"] + 12 + 1));
    char c = 0x5A;
    f.write(&c, 1);
  }
  EXPECT_EQ(Run("damaged.orx", true, dir_.path() / "tested"), kErrorBadData);
  // Extracted, the entry that failed its check leaves nothing under its name (nor a temporary
  // file), though its bytes decoded alike.
  EXPECT_EQ(Run("damaged.orx", false, dir_.path() / "out2"), kErrorBadData);
  EXPECT_FALSE(fs::exists(dir_.path() / "out2" / "music16.wav"));
  for (const auto& left : fs::recursive_directory_iterator(dir_.path() / "out2"))
    EXPECT_TRUE(left.is_directory()) << left.path();
}

}  // namespace
