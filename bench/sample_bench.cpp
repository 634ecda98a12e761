// sample_bench: what the sample codec (method 5) makes of PCM WAV files next to our LZ coder at
// -m5 (plain, as orx a -m5 codes audio, and with multimedia blocks) and the general-purpose
// peers zstd -19 and xz -9, in one run: packed sizes, and decoding speed in MB/s of output (the
// best of several runs, every output checked against the file).
//
// Usage: sample_bench [--runs N] FILE|DIR...  (folders: every .wav below them; default: the
// corpus's audio folders under ../shared/bench/corpus or $ORX_CORPUS)
#include <dirent.h>
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "bench/corpus_files.h"
#include "bench/memory_decoder.h"
#include "codec/sample_decoder.h"
#include "writer/lz_encoder.h"
#include "writer/sample_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The sample decoder over a stream in memory; the output CRC-checked and dropped.
class SampleMemoryDecoder {
 public:
  SampleMemoryDecoder() {
    sink_.keepOutput = false;
    if (!input_.Create(&source_) || !decoder_.Create(&input_, &entry_, &sink_)) abort();
  }
  ~SampleMemoryDecoder() {
    decoder_.Destroy();
    input_.Destroy();
  }
  // The entry's CRC (of the stream header and the output, as the reader checks it), or 0 on an
  // error.
  uint32_t Decode(const Bytes& packed, uint64_t size) {
    source_.ServeInPlace(packed);
    source_.reads.clear();
    sink_.Clear();
    memset(&entry_, 0, sizeof entry_);
    entry_.unpackedSize = size;
    entry_.dataCrc = 0xFFFFFFFFu;
    decoder_.DecodeEntry();
    return sink_.error ? 0 : entry_.dataCrc;
  }

 private:
  EntryRecord entry_{};
  MemorySource source_;
  MemorySink sink_{&entry_, Crc32Update};
  PackedInput input_;
  SampleDecoder decoder_;
};

// The CRC that decoding stream to data must give: the stream header (its first bytes, read as
// 8-bit fields of the packed input) and then the data.
uint32_t EntryCrc(const Bytes& stream, const Bytes& data) {
  MemorySource source(stream);
  PackedInput in;
  if (!in.Create(&source)) abort();
  in.StartEntry();
  uint8_t header[SampleDecoder::kHeaderBytes];
  for (uint8_t& b : header) b = (uint8_t)in.GetBits(8);
  in.Destroy();
  return Crc32Update(Crc32Update(0xFFFFFFFFu, header, sizeof header), data.data(), data.size());
}

// Times once() runs times and keeps the fastest, the run least disturbed by the rest of the
// machine. The first failing run ends the measurement with -1, a value no real time can have,
// which main shows as FAILED.
double Best(int runs, const std::function<bool()>& once) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t0 = Clock::now();
    if (!once()) return -1;
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// The sums for one coder over all files; seconds adds up the best time of each file. Once failed
// is set it stays set, and the summary then prints FAILED in place of a speed.
struct Total {
  const char* name;
  uint64_t packed = 0;
  double seconds = 0;
  bool failed = false;
};

// Collects files recursively. A regular file named directly is taken whatever its extension, while
// files found in a folder need .wav. Paths that cannot be read are skipped silently.
void Wavs(const std::string& path, std::vector<std::string>* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    out->push_back(path);
    return;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  // Skipping names with a leading dot drops hidden files, and also . and .., which would make the
  // recursion endless.
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(dir);
  // readdir has no fixed order; sorting keeps the rows of the table the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string p = path + "/" + n;
    // Folders are tested first, so one whose own name ends in .wav is still descended into. The
    // extension is compared without regard to case, so song.WAV counts.
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Wavs(p, out);
    else if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".wav") == 0) out->push_back(p);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = atoi(argv[++i]);
    else Wavs(argv[i], &files);
  }
  if (argc < 2) {
    const char* env = getenv("ORX_CORPUS");
    std::string corpus = env ? env : "../shared/bench/corpus";
    Wavs(corpus + "/tree/audio", &files);
  }
  if (files.empty()) {
    fprintf(stderr, "sample_bench: no WAV files given or found\n");
    return 2;
  }
  Total totals[5] = {{"sample codec"}, {"LZ -m5"}, {"LZ -m5 --multimedia"}, {"zstd -19"}, {"xz -9"}};
  uint64_t unpacked = 0;
  MemoryDecoder lz;
  SampleMemoryDecoder sample;
  printf("%-44s %10s %10s %10s %10s %10s %10s\n", "file (packed bytes; MB/s decoding)", "size",
         totals[0].name, totals[1].name, "+multimedia", totals[3].name, totals[4].name);
  for (const std::string& path : files) {
    Bytes data = ReadFile(path);
    std::optional<Bytes> stream = EncodeWavStream(data.data(), data.size());
    if (!stream) {
      printf("%-44s not a PCM WAV file the sample codec takes\n", path.c_str());
      continue;
    }
    const uint32_t crc = Crc32Update(0xFFFFFFFFu, data.data(), data.size());
    uint64_t packed[5];
    double seconds[5];
    packed[0] = stream->size();
    const uint32_t entryCrc = EntryCrc(*stream, data);
    seconds[0] = Best(runs, [&] { return sample.Decode(*stream, data.size()) == entryCrc; });
    for (int m = 0; m < 2; ++m) {
      LzOptions o = LzOptions::ForLevel(5);
      o.allowMultimedia = m == 1;
      LzEntryResult r = CompressEntry(data.data(), data.size(), o, nullptr);
      packed[1 + m] = r.packed.size();
      seconds[1 + m] = Best(runs, [&] { return lz.Decode(r, data.size()) == crc; });
    }
    Bytes zs(ZSTD_compressBound(data.size()));
    zs.resize(ZSTD_compress(zs.data(), zs.size(), data.data(), data.size(), 19));
    packed[3] = zs.size();
    Bytes out(data.size());
    seconds[3] = Best(runs, [&] {
      return ZSTD_decompress(out.data(), out.size(), zs.data(), zs.size()) == data.size() &&
             Crc32Update(0xFFFFFFFFu, out.data(), out.size()) == crc;
    });
    Bytes xz(lzma_stream_buffer_bound(data.size()));
    size_t xzSize = 0;
    lzma_easy_buffer_encode(9, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), xz.data(),
                            &xzSize, xz.size());
    xz.resize(xzSize);
    packed[4] = xz.size();
    seconds[4] = Best(runs, [&] {
      uint64_t limit = UINT64_MAX;
      size_t inPos = 0, outPos = 0;
      return lzma_stream_buffer_decode(&limit, 0, nullptr, xz.data(), &inPos, xz.size(),
                                       out.data(), &outPos, out.size()) == LZMA_OK &&
             outPos == data.size() && Crc32Update(0xFFFFFFFFu, out.data(), outPos) == crc;
    });
    std::string name = path.size() > 44 ? "..." + path.substr(path.size() - 41) : path;
    printf("%-44s %10zu", name.c_str(), data.size());
    for (int k = 0; k < 5; ++k) printf(" %10llu", (unsigned long long)packed[k]);
    printf("\n%-44s %10s", "", "");
    for (int k = 0; k < 5; ++k) {
      if (seconds[k] < 0) printf(" %10s", "FAILED");
      else printf(" %10.0f", data.size() / seconds[k] / 1e6);
    }
    printf("\n");
    unpacked += data.size();
    for (int k = 0; k < 5; ++k) {
      totals[k].packed += packed[k];
      if (seconds[k] < 0) totals[k].failed = true;
      else totals[k].seconds += seconds[k];
    }
  }
  printf("\n%-22s %12s %8s %10s\n", "all files", "packed", "ratio", "MB/s");
  for (const Total& t : totals) {
    printf("%-22s %12llu %7.1f%% ", t.name, (unsigned long long)t.packed,
           unpacked ? 100.0 * t.packed / unpacked : 0.0);
    if (t.failed) printf("%10s\n", "FAILED");
    else printf("%10.0f\n", unpacked / t.seconds / 1e6);
  }
  printf("sample codec vs LZ -m5: %+.1f %% size, %.2fx the decoding speed\n",
         100.0 * ((double)totals[0].packed / totals[1].packed - 1),
         totals[1].seconds / totals[0].seconds);
  bool failed = false;
  for (const Total& t : totals) failed = failed || t.failed;
  return failed ? 1 : 0;
}
