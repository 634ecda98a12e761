// level_bench: the compressor's levels on their own, for tuning them: size and compression speed
// of each level next to gzip -6 and gzip -9 measured in the same run, with every stream decoded
// by the real decoder and checked.
//
// Usage: level_bench [--corpus DIR] [--levels 1,3,5] [--runs N] [--no-gzip] [--crc] [--set ...]
//                    [FILE...]
//   Without files: the same files as codec_bench (the corpus's single/ files and the largest
//   file of each tree/ category). Times are the best of N runs (default 3) for ours and gzip;
//   the runs of ours and gzip's take turns.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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


// Output size of a shell filter run on the file, and the seconds it took.
size_t RunFilter(const std::string& cmd, const std::string& path, double* seconds) {
  std::string full = cmd + " < '" + path + "'";
  auto a = Clock::now();
  FILE* p = popen(full.c_str(), "r");
  if (!p) return 0;
  size_t total = 0, k;
  static uint8_t buf[1 << 16];
  while ((k = fread(buf, 1, sizeof buf, p)) > 0) total += k;
  pclose(p);
  *seconds = Seconds(a, Clock::now());
  return total;
}


LzOptions Override(LzOptions o, const std::string& settings) {
  size_t at = 0;
  while (at < settings.size()) {
    size_t comma = settings.find(',', at);
    if (comma == std::string::npos) comma = settings.size();
    std::string item = settings.substr(at, comma - at);
    at = comma + 1;
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    std::string k = item.substr(0, eq), v = item.substr(eq + 1);
    uint32_t n = (uint32_t)strtoul(v.c_str(), nullptr, 10);
    if (k == "depth") o.searchDepth = n;
    else if (k == "nice") o.niceLength = n;
    else if (k == "lazy") o.lazySteps = n;
    else if (k == "dict") o.dictionarySize = n;
    else if (k == "chain") o.chainBits = n;
    else if (k == "hash") o.hashBits = n;
    else if (k == "good") o.goodLength = n;
    else if (k == "pairs") o.pairTable = n != 0;
    else if (k == "sparse") o.sparseLiterals = n != 0;
    else if (k == "two") o.tryTwoTables = n != 0;
    else if (k == "mm") o.allowMultimedia = n != 0;
    else if (k == "e8") o.allowE8 = n != 0;
    else if (k == "delta") o.allowFileDelta = n != 0;
    else if (k == "tree") o.finder = n ? MatchFinderKind::kBinaryTree : MatchFinderKind::kHashChain;
    else if (k == "parse")
      o.parse = v == "greedy" ? ParseKind::kGreedy : v == "optimal" ? ParseKind::kOptimal : ParseKind::kLazy;
    else fprintf(stderr, "unknown setting %s\n", k.c_str());
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = "/work/corpus";
  std::vector<int> levels = {1, 2, 3, 4, 5};
  int runs = 3;
  bool gzip = true;
  // --crc: print each stream's CRC-32 (to check that a speed-up keeps the output).
  bool crc = false;
  // --set depth=N,nice=N,lazy=N,chain=BITS,hash=BITS,good=N,parse=greedy|lazy|optimal,tree=0|1,
  // mm=0|1,e8=0|1,delta=0|1: override the levels' settings (for tuning; mm: multimedia blocks,
  // e8 and delta: the filters).
  std::string overrides;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--corpus" && i + 1 < argc) corpus = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
    else if (a == "--no-gzip") gzip = false;
    else if (a == "--crc") crc = true;
    else if (a == "--set" && i + 1 < argc) overrides = argv[++i];
    else if (a == "--levels" && i + 1 < argc) {
      levels.clear();
      for (const char* s = argv[++i]; *s; ++s)
        if (*s >= '1' && *s <= '5') levels.push_back(*s - '0');
    } else files.push_back(a);
  }
  if (files.empty()) files = DefaultFiles(corpus, false);

  printf("%-26s %10s", "file", "bytes");
  for (int l : levels) printf(" %9s%d %6s", "-m", l, "MB/s");
  if (gzip) printf(" %10s %6s %6s %7s %7s", "gzip -9", "MB/s", "gz-6", "def/g9", "def/g6");
  printf("\n");
  MemoryDecoder dec;
  std::vector<size_t> totals(levels.size(), 0);
  size_t totalIn = 0, totalGzip9 = 0;
  std::vector<double> seconds(levels.size(), 0);
  bool allOk = true, smaller = true, faster = true;
  for (const std::string& path : files) {
    Bytes data = ReadFile(path);
    if (data.empty()) {
      fprintf(stderr, "skipping %s (not a readable file, or empty)\n", path.c_str());
      continue;
    }
    const double mb = data.size() / 1e6;
    std::string name = path.substr(path.find_last_of('/') + 1);
    printf("%-26s %10zu", name.c_str(), data.size());
    fflush(stdout);
    totalIn += data.size();
    size_t defSize = 0;
    double defMBs = 0;
    // The runs take turns (every level once, then gzip -9 and -6, and again), so that ours and
    // gzip's best times come from the same stretches of a busy machine.
    std::vector<double> best(levels.size(), 1e300);
    std::vector<LzEntryResult> results(levels.size());
    double s9 = 1e300, s6 = 1e300, s;
    size_t g9 = 0;
    for (int k = 0; k < runs; ++k) {
      for (size_t li = 0; li < levels.size(); ++li) {
        if (k > 0 && best[li] > 2.0) continue;  // slow levels on big files: one run is enough
        auto a = Clock::now();
        results[li] = CompressEntry(data.data(), data.size(),
                                    Override(LzOptions::ForLevel(levels[li]), overrides), nullptr);
        best[li] = std::min(best[li], Seconds(a, Clock::now()));
      }
      if (gzip) {
        g9 = RunFilter("gzip -9 -n -c", path, &s);
        s9 = std::min(s9, s);
        RunFilter("gzip -6 -n -c", path, &s);
        s6 = std::min(s6, s);
      }
    }
    for (size_t li = 0; li < levels.size(); ++li) {
      const LzEntryResult& r = results[li];
      bool ok = dec.Check(r, data);
      allOk &= ok;
      totals[li] += r.packed.size();
      seconds[li] += best[li];
      if (crc)
        printf(" %08x", Crc32Update(0xFFFFFFFFu, r.packed.data(), r.packed.size()));
      printf(" %10zu %6.1f%s", r.packed.size(), mb / best[li], ok ? "" : "!");
      if (levels[li] == kLzDefaultLevel) {
        defSize = r.packed.size();
        defMBs = mb / best[li];
      }
    }
    if (gzip) {
      totalGzip9 += g9;
      printf(" %10zu %6.1f %6.1f", g9, mb / s9, mb / s6);
      if (defSize) {
        printf(" %7.3f %7.2f", (double)defSize / g9, defMBs / (mb / s6));
        smaller &= defSize < g9;
        faster &= defMBs >= mb / s6;
      }
    }
    printf("\n");
  }
  printf("%-26s %10zu", "TOTAL", totalIn);
  for (size_t li = 0; li < levels.size(); ++li)
    printf(" %10zu %6.1f", totals[li], totalIn / 1e6 / seconds[li]);
  if (gzip) printf(" %10zu", totalGzip9);
  printf("\n");
  printf("round trips: %s\n", allOk ? "all ok" : "FAILED (marked !)");
  if (gzip && std::find(levels.begin(), levels.end(), kLzDefaultLevel) != levels.end())
    printf("default -m%d: smaller than gzip -9 everywhere: %s; no slower than gzip -6 "
           "everywhere: %s\n",
           kLzDefaultLevel, smaller ? "yes" : "no", faster ? "yes" : "no");
  return allOk ? 0 : 1;
}
