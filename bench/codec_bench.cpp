// codec_bench: decode speed and compressed sizes of our LZ stream next to zlib and libdeflate
// (inflating gzip -9 output), zstd -19 and xz -6, all measured in one run on the same files.
//
// Usage: codec_bench [--corpus DIR] [--levels 1,3,5] [--full] [--decode-only] [--cache DIR]
//                    [FILE...]
//   Without files: the corpus's single/ files and the largest file of each tree/ category
//   (--full adds corpus.tar). The corpus is built by make-corpus.sh.
//   --decode-only: only the best level is compressed, and only decode speeds are printed (with
//   the sizes of the streams they decode); for quick runs while working on a decoder.
//   --cache DIR: compressed streams (ours, gzip -9, zstd -19, xz -6) are kept in DIR by file name
//   and size and reused by later runs, so repeated decode measurements skip the compressors.
//   Compression speeds of cached streams are not measured (printed as 0). Clear DIR after the
//   compressor changes.
//   --filter-choices: also compress each file at the best level with multimedia blocks allowed
//   (orx a --multimedia) and with no sample filter at all, and print the sizes and decode speeds
//   of the three choices (those two and the default) next to zlib's decode speed (for sampled
//   data: audio, images).
//   --seconds S: time each decoder for at least S seconds (default 0.5), keeping the best run.
//   --compress-runs N: the default level and gzip -6 compress each file N times in turns
//   (default 3) and the best run of each counts; other levels and peers compress once.
// Goals it checks and prints: our decoder at least as fast as zlib's inflate on every file; our
// best level smaller than gzip -9 on every file and by at least 8 % overall; our default level
// smaller than gzip -9 and no slower to compress than gzip -6.
#include <dirent.h>
#include <libdeflate.h>
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "codec/lz_decoder.h"
#include "writer/lz_encoder.h"
#include "bench/corpus_files.h"
#include "bench/memory_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}


// Runs fn repeatedly for at least minSeconds (and at least once); returns seconds per run.
double gMinSeconds = 0.5;

double TimeIt(const std::function<void()>& fn) {
  const double minSeconds = gMinSeconds;
  int runs = 0;
  double best = 1e300, total = 0;
  while (runs < 1 || (total < minSeconds && runs < 200)) {
    auto a = Clock::now();
    fn();
    double s = Seconds(a, Clock::now());
    best = std::min(best, s);
    total += s;
    runs++;
  }
  return best;
}

// Times two decoders in alternation (a, b, a, b, ...) for at least minSeconds each and keeps each
// one's best run, so that a busy machine slows both alike and their ratio stays fair.
void TimePair(const std::function<void()>& a, const std::function<void()>& b, double* secondsA,
              double* secondsB) {
  const double minSeconds = gMinSeconds;
  int runs = 0;
  double bestA = 1e300, bestB = 1e300, totalA = 0, totalB = 0;
  while (runs < 3 || ((totalA < minSeconds || totalB < minSeconds) && runs < 400)) {
    auto t0 = Clock::now();
    a();
    auto t1 = Clock::now();
    b();
    auto t2 = Clock::now();
    double sa = Seconds(t0, t1), sb = Seconds(t1, t2);
    bestA = std::min(bestA, sa);
    bestB = std::min(bestB, sb);
    totalA += sa;
    totalB += sb;
    runs++;
  }
  *secondsA = bestA;
  *secondsB = bestB;
}

// Runs a shell command with the file on standard input; returns its output and the seconds.
Bytes RunFilter(const std::string& cmd, const std::string& path, double* seconds) {
  std::string full = cmd + " < '" + path + "'";
  auto a = Clock::now();
  FILE* p = popen(full.c_str(), "r");
  Bytes out;
  if (!p) return out;
  uint8_t buf[1 << 16];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + k);
  pclose(p);
  *seconds = Seconds(a, Clock::now());
  return out;
}

bool WriteFile(const std::string& path, const Bytes& v) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(v.data(), 1, v.size(), f) == v.size();
  return fclose(f) == 0 && ok;
}

// Compressed streams kept between runs (--cache). An empty directory name disables it.
struct StreamCache {
  std::string dir;
  std::string Path(const std::string& name, size_t size, const std::string& kind) const {
    return dir + "/" + name + "." + std::to_string(size) + "." + kind;
  }
  // Returns true and fills out when the stream is cached.
  bool Load(const std::string& name, size_t size, const std::string& kind, Bytes* out) const {
    if (dir.empty()) return false;
    struct stat st;
    std::string p = Path(name, size, kind);
    if (stat(p.c_str(), &st) != 0) return false;
    *out = ReadFile(p);
    return st.st_size == 0 || !out->empty();
  }
  void Store(const std::string& name, size_t size, const std::string& kind, const Bytes& v) const {
    if (!dir.empty()) WriteFile(Path(name, size, kind), v);
  }
};

// Our stream with the file-header fields the decoder needs, as one cache blob: 2 bytes (filter
// header present, dictionary code) before the packed data.
Bytes PackResult(const LzEntryResult& r) {
  Bytes v;
  v.push_back(r.filterHeaderPresent);
  v.push_back((uint8_t)r.dictionaryCode);
  v.insert(v.end(), r.packed.begin(), r.packed.end());
  return v;
}
bool UnpackResult(const Bytes& v, LzEntryResult* r) {
  if (v.size() < 2) return false;
  r->filterHeaderPresent = v[0];
  r->dictionaryCode = v[1];
  r->packed.assign(v.begin() + 2, v.end());
  return true;
}

struct Row {
  std::string name;
  size_t size = 0;
  std::vector<size_t> ourSizes;
  std::vector<double> ourCompressMBs;
  size_t gzip9 = 0, zstd19 = 0, xz6 = 0;
  double gzip9MBs = 0, gzip6MBs = 0, zstdMBs = 0, xzMBs = 0;
  double ourDecode = 0, zlibDecode = 0, deflateDecode = 0, zstdDecode = 0, xzDecode = 0;
  // Ours with the entry filter kept on the decoding thread (0: the stream has no such filter,
  // or is too short for the second thread, so "ours" already is one thread).
  double ourOneThread = 0;
  bool roundTripOk = true;
  // --filter-choices: with multimedia blocks (--multimedia), the default (entry-wide delta
  // filter), without any sample filter.
  size_t choiceSizes[3] = {0, 0, 0};
  double choiceDecode[3] = {0, 0, 0};
  uint32_t choiceBlocks[3] = {0, 0, 0};  // multimedia blocks in the stream
  uint32_t choiceFlags[3] = {0, 0, 0};   // filter flags of the stream
  bool choiceOk[3] = {true, true, true};
};


}  // namespace

int main(int argc, char** argv) {
  std::string corpus = "/work/corpus";
  std::vector<int> levels = {1, 3, 5};
  bool full = false;
  bool decodeOnly = false;
  bool filterChoices = false;
  int compressRuns = 3;
  StreamCache cache;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--corpus" && i + 1 < argc) corpus = argv[++i];
    else if (a == "--full") full = true;
    else if (a == "--decode-only") decodeOnly = true;
    else if (a == "--filter-choices") filterChoices = true;
    else if (a == "--seconds" && i + 1 < argc) gMinSeconds = atof(argv[++i]);
    else if (a == "--compress-runs" && i + 1 < argc) compressRuns = std::max(1, atoi(argv[++i]));
    else if (a == "--cache" && i + 1 < argc) {
      cache.dir = argv[++i];
      struct stat st;
      if (stat(cache.dir.c_str(), &st) != 0 && mkdir(cache.dir.c_str(), 0755) != 0) {
        fprintf(stderr, "codec_bench: cannot create the cache folder %s\n", cache.dir.c_str());
        return 2;
      }
    }
    else if (a == "--levels" && i + 1 < argc) {
      levels.clear();
      std::string s = argv[++i];
      for (char c : s)
        if (c >= '1' && c <= '5') levels.push_back(c - '0');
    } else files.push_back(a);
  }
  if (files.empty()) files = DefaultFiles(corpus, full);
  std::sort(levels.begin(), levels.end());
  const int best = levels.back();
  const int defLevel = kLzDefaultLevel;

  std::vector<Row> rows;
  MemoryDecoder ours;
  MemoryDecoder oursOneThread;
  oursOneThread.SetFilterThread(~0ull, 0);
  for (const std::string& path : files) {
    Bytes data = ReadFile(path);
    if (data.empty()) {
      fprintf(stderr, "skipping %s (not a readable file, or empty)\n", path.c_str());
      continue;
    }
    Row row;
    row.name = path.substr(path.find_last_of('/') + 1);
    row.size = data.size();
    const double mb = data.size() / 1e6;
    fprintf(stderr, "%s (%.1f MB)...\n", row.name.c_str(), mb);

    LzEntryResult bestResult;
    for (int level : levels) {
      if (decodeOnly && level != best) {
        row.ourSizes.push_back(0);
        row.ourCompressMBs.push_back(0);
        continue;
      }
      const std::string kind = "m" + std::to_string(level);
      Bytes cached;
      LzEntryResult r;
      double speed = 0;
      if (!(cache.Load(row.name, data.size(), kind, &cached) && UnpackResult(cached, &r))) {
        // The default level's speed is a goal against gzip -6: the two take turns, best of
        // compressRuns each, so that a busy stretch of the machine slows both alike.
        const bool versusGzip = level == defLevel && !decodeOnly;
        double bestOurs = 1e300, bestGzip6 = 1e300;
        for (int run = 0; run < (versusGzip ? compressRuns : 1); ++run) {
          auto a = Clock::now();
          r = CompressEntry(data.data(), data.size(), LzOptions::ForLevel(level), nullptr);
          bestOurs = std::min(bestOurs, Seconds(a, Clock::now()));
          if (versusGzip) {
            double s6 = 0;
            RunFilter("gzip -6 -n -c", path, &s6);
            bestGzip6 = std::min(bestGzip6, s6);
          }
        }
        speed = mb / bestOurs;
        if (versusGzip) row.gzip6MBs = mb / bestGzip6;
        cache.Store(row.name, data.size(), kind, PackResult(r));
      }
      row.ourSizes.push_back(r.packed.size());
      row.ourCompressMBs.push_back(speed);
      if (level == best) bestResult = std::move(r);
    }
    uint32_t expect = Crc32Update(0xFFFFFFFFu, data.data(), data.size());
    row.roundTripOk = ours.Decode(bestResult, data.size()) == expect;

    double s9 = 0;
    Bytes gz;
    if (!cache.Load(row.name, data.size(), "gz", &gz)) {
      gz = RunFilter("gzip -9 -n -c", path, &s9);
      cache.Store(row.name, data.size(), "gz", gz);
    }
    row.gzip9 = gz.size();
    row.gzip9MBs = s9 > 0 ? mb / s9 : 0;

    Bytes out(data.size());
    auto zlibInflate = [&] {
      z_stream z{};
      inflateInit2(&z, 31);
      z.next_in = gz.data();
      z.avail_in = (uInt)gz.size();
      z.next_out = out.data();
      z.avail_out = (uInt)out.size();
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
    };
    // The goal compares us with zlib: those two are timed in alternation.
    double ourSeconds = 0, zlibSeconds = 0;
    TimePair([&] { ours.Decode(bestResult, data.size()); }, zlibInflate, &ourSeconds, &zlibSeconds);
    row.ourDecode = mb / ourSeconds;
    row.zlibDecode = mb / zlibSeconds;
    if ((bestResult.filterFlags & kLzFilterDelta) && data.size() >= LzDecoder::kFilterThreadFrom)
      row.ourOneThread = mb / TimeIt([&] { oursOneThread.Decode(bestResult, data.size()); });
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
    row.deflateDecode = mb / TimeIt([&] {
      size_t got = 0;
      libdeflate_gzip_decompress(ld, gz.data(), gz.size(), out.data(), out.size(), &got);
    });
    libdeflate_free_decompressor(ld);

    Bytes zs(ZSTD_compressBound(data.size()));
    if (cache.Load(row.name, data.size(), "zst", &zs)) {
    } else {
      ZSTD_CCtx* c = ZSTD_createCCtx();
      ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 19);
      ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
      auto a = Clock::now();
      size_t n = ZSTD_compress2(c, zs.data(), zs.size(), data.data(), data.size());
      row.zstdMBs = mb / Seconds(a, Clock::now());
      zs.resize(n);
      ZSTD_freeCCtx(c);
      cache.Store(row.name, data.size(), "zst", zs);
    }
    row.zstd19 = zs.size();
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    row.zstdDecode = mb / TimeIt([&] {
      ZSTD_decompressDCtx(dctx, out.data(), out.size(), zs.data(), zs.size());
    });
    ZSTD_freeDCtx(dctx);

    Bytes xz(lzma_stream_buffer_bound(data.size()));
    if (cache.Load(row.name, data.size(), "xz", &xz)) {
    } else {
      size_t pos = 0;
      auto a = Clock::now();
      lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), xz.data(),
                              &pos, xz.size());
      row.xzMBs = mb / Seconds(a, Clock::now());
      xz.resize(pos);
      cache.Store(row.name, data.size(), "xz", xz);
    }
    row.xz6 = xz.size();
    // A decode that fails would time nothing worth printing: each run must give back the file.
    bool xzDecoded = true;
    row.xzDecode = mb / TimeIt([&] {
      uint64_t limit = UINT64_MAX;
      size_t inPos = 0, outPos = 0;
      lzma_ret ret = lzma_stream_buffer_decode(&limit, 0, nullptr, xz.data(), &inPos, xz.size(),
                                               out.data(), &outPos, out.size());
      if (ret != LZMA_OK || outPos != data.size()) xzDecoded = false;
    });
    if (!xzDecoded) {
      fprintf(stderr, "codec_bench: xz cannot decode its own stream of %s\n", row.name.c_str());
      return 1;
    }
    if (filterChoices) {
      for (int k = 0; k < 3; ++k) {
        LzOptions opt = LzOptions::ForLevel(best);
        opt.allowMultimedia = k == 0;
        if (k >= 2) opt.allowFileDelta = false;
        LzEntryResult r = CompressEntry(data.data(), data.size(), opt, nullptr);
        row.choiceSizes[k] = r.packed.size();
        row.choiceBlocks[k] = r.multimediaBlocks;
        row.choiceFlags[k] = r.filterFlags;
        row.choiceOk[k] = ours.Decode(r, data.size()) == expect;
        row.choiceDecode[k] = mb / TimeIt([&] { ours.Decode(r, data.size()); });
      }
    }
    rows.push_back(row);
  }

  if (rows.empty()) {
    fprintf(stderr, "codec_bench: no file to measure\n");
    return 1;
  }

  // Report.
  printf("\nDecode speed (MB/s of output; ours on level %d, zlib/libdeflate on gzip -9)\n", best);
  printf("Sampled data goes through our delta filter, which the tool's decoder runs on a second\n"
         "thread for entries of %u KiB or more; \"1 thread\" is ours without it (1T/zlib).\n",
         (unsigned)(LzDecoder::kFilterThreadFrom >> 10));
  printf("%-28s %10s %8s %8s %8s %8s %8s %10s %9s\n", "file", "bytes", "ours", "zlib", "libdefl",
         "zstd", "xz", "ours/zlib", "1 thread");
  bool decodeGoal = true;
  for (const Row& r : rows) {
    double ratio = r.ourDecode / r.zlibDecode;
    decodeGoal &= ratio >= 1.0;
    char oneThread[32] = "";
    if (r.ourOneThread > 0)
      snprintf(oneThread, sizeof oneThread, "%5.0f (%.2fx)", r.ourOneThread,
               r.ourOneThread / r.zlibDecode);
    printf("%-28s %10zu %8.0f %8.0f %8.0f %8.0f %8.0f %9.2fx %s%s\n", r.name.c_str(), r.size,
           r.ourDecode, r.zlibDecode, r.deflateDecode, r.zstdDecode, r.xzDecode, ratio, oneThread,
           r.roundTripOk ? "" : "  ROUND TRIP FAILED");
  }
  if (filterChoices) {
    printf("\nSampled-data choices at level %d: bytes and decode MB/s (mm = multimedia blocks in the"
           " stream, dl = file delta filter on)\n", best);
    printf("%-28s %22s %22s %22s %8s\n", "file", "--multimedia", "default", "no sample filter",
           "zlib");
    for (const Row& r : rows) {
      printf("%-28s", r.name.c_str());
      for (int k = 0; k < 3; ++k)
        printf(" %10zu %5.0f %s%s", r.choiceSizes[k], r.choiceDecode[k],
               r.choiceBlocks[k] ? "mm" : (r.choiceFlags[k] & kLzFilterDelta) ? "dl" : "--",
               r.choiceOk[k] ? "" : "!");
      printf(" %8.0f\n", r.zlibDecode);
    }
  }
  if (decodeOnly) {
    printf("\nSizes of the decoded streams (bytes): ours -m%d, gzip -9, zstd -19, xz -6\n", best);
    for (const Row& r : rows)
      printf("%-28s %12zu %11zu %11zu %11zu\n", r.name.c_str(), r.ourSizes.back(), r.gzip9,
             r.zstd19, r.xz6);
    printf("Goal: decoder at least as fast as zlib inflate on every file: %s\n",
           decodeGoal ? "met" : "NOT met");
    return 0;
  }
  printf("\nCompressed sizes (bytes) and compression speed (MB/s)\n");
  printf("%-28s", "file");
  for (int l : levels) printf(" %10s%-2d %6s", "-m", l, "MB/s");
  printf(" %11s %6s %6s %11s %6s %11s %6s\n", "gzip -9", "MB/s", "gz-6", "zstd -19", "MB/s",
         "xz -6", "MB/s");
  size_t totalBest = 0, totalGzip = 0, totalDefault = 0;
  bool bestGoal = true, defaultSmaller = true, defaultSpeed = true, speedUnmeasured = false;
  for (const Row& r : rows) {
    printf("%-28s", r.name.c_str());
    for (size_t i = 0; i < levels.size(); ++i)
      printf(" %12zu %6.1f", r.ourSizes[i], r.ourCompressMBs[i]);
    printf(" %11zu %6.1f %6.1f %11zu %6.1f %11zu %6.1f\n", r.gzip9, r.gzip9MBs, r.gzip6MBs,
           r.zstd19, r.zstdMBs, r.xz6, r.xzMBs);
    totalBest += r.ourSizes.back();
    totalGzip += r.gzip9;
    bestGoal &= r.ourSizes.back() < r.gzip9;
    for (size_t i = 0; i < levels.size(); ++i)
      if (levels[i] == defLevel) {
        totalDefault += r.ourSizes[i];
        defaultSmaller &= r.ourSizes[i] < r.gzip9;
        // A cached stream has no speed: the goal is then not measured rather than met.
        if (r.ourCompressMBs[i] > 0 && r.gzip6MBs > 0)
          defaultSpeed &= r.ourCompressMBs[i] >= r.gzip6MBs;
        else
          speedUnmeasured = true;
      }
  }
  double saving = totalGzip ? 100.0 * (1.0 - (double)totalBest / totalGzip) : 0;
  printf("\nTotal: ours -m%d %zu, gzip -9 %zu: %.2f %% smaller\n", best, totalBest, totalGzip,
         saving);
  printf("Goal: decoder at least as fast as zlib inflate on every file: %s\n",
         decodeGoal ? "met" : "NOT met");
  printf("Goal: best level smaller than gzip -9 on every file: %s; by >= 8 %% overall: %s\n",
         bestGoal ? "met" : "NOT met", saving >= 8.0 ? "met" : "NOT met");
  bool haveDefault = std::find(levels.begin(), levels.end(), defLevel) != levels.end();
  if (haveDefault)
    printf("Goal: default level -m%d smaller than gzip -9 on every file: %s; no slower than "
           "gzip -6 on every file: %s\n",
           defLevel, defaultSmaller ? "met" : "NOT met",
           !defaultSpeed ? "NOT met" : speedUnmeasured ? "not measured (cached streams)" : "met");
  (void)totalDefault;
  return 0;
}
