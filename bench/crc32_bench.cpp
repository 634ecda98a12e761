// Crc32Update (slicing by 8, no inversions) next to zlib's crc32 on the same buffers, measured
// in one run: MB/s of each and their ratio, for a large buffer and for archive-sized pieces.
#include <stdio.h>
#include <time.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "archive/crc32.h"

namespace {

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Best of several rounds, the two contenders taking turns: the figures least disturbed by the
// rest of the machine, and disturbed alike.
template <class F, class G>
void BestMBps(size_t bytes, int rounds, F f, G g, double* fMBps, double* gMBps) {
  double bestF = 1e30, bestG = 1e30;
  for (int r = 0; r < rounds; r++) {
    double t0 = Seconds();
    f();
    double t1 = Seconds();
    g();
    double t2 = Seconds();
    if (t1 - t0 < bestF) bestF = t1 - t0;
    if (t2 - t1 < bestG) bestG = t2 - t1;
  }
  *fMBps = (double)bytes / bestF / 1e6;
  *gMBps = (double)bytes / bestG / 1e6;
}

}  // namespace

int main() {
  std::vector<uint8_t> data(256u << 20);
  std::mt19937 rng(1);
  for (auto& b : data) b = (uint8_t)rng();
  printf("%-30s %12s %12s %8s\n", "data", "ours MB/s", "zlib MB/s", "ratio");
  // From memory (256 MiB) and from the cache (the first 1 MiB 256 times over), in the pieces
  // the system uses: whole files, the 64 KiB stored copy, the 16 KiB input buffer, small ones.
  for (size_t window : {data.size(), (size_t)1 << 20}) {
    for (size_t piece : {window, (size_t)65536, (size_t)16384, (size_t)1500}) {
      volatile uint32_t sink = 0;
      size_t total = data.size();
      double ours = 0, zlib = 0;
      BestMBps(total, 9, [&] {
        uint32_t reg = 0xFFFFFFFFu;
        for (size_t done = 0; done < total; done += window)
          for (size_t at = 0; at + piece <= window; at += piece)
            reg = Crc32Update(reg, data.data() + at, piece);
        sink = sink + reg;
      }, [&] {
        uLong c = 0;
        for (size_t done = 0; done < total; done += window)
          for (size_t at = 0; at + piece <= window; at += piece)
            c = crc32(c, data.data() + at, (uInt)piece);
        sink = sink + (uint32_t)c;
      }, &ours, &zlib);
      char label[64];
      snprintf(label, sizeof label, "%s, %zu B pieces", window == data.size() ? "memory" : "cache",
               piece);
      printf("%-30s %12.0f %12.0f %8.2f\n", label, ours, zlib, ours / zlib);
    }
  }
  // Both must agree, or the figures mean nothing.
  uint32_t ours = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  uint32_t theirs = (uint32_t)crc32(0, data.data(), (uInt)data.size());
  printf("check: %08x %08x %s\n", ours, theirs, ours == theirs ? "equal" : "DIFFERENT");
  return ours == theirs ? 0 : 1;
}
