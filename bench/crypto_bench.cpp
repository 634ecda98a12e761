// crypto_bench: throughput of our AES-128 ECB decryption, MD5, SHA-256 and SHA-512 next to
// OpenSSL's EVP interface on the same buffer, and coreutils' md5sum, sha256sum and sha512sum on
// a file holding the same bytes, all in one run, printed side by side with ratios.
//
// Usage: crypto_bench [--mib N] [--reps N] [--dir DIR]
//   --mib   buffer size in MiB (default 256)
//   --reps  repetitions per measurement; the best is kept (default 3)
//   --dir   where the file for the coreutils tools is written (default /tmp)
//
// Our code runs three ways: as shipped (AES-NI, SHA extensions, AVX2 chosen at run time), with
// the SHA extensions switched off ("sw": what a processor without them runs), and forced onto
// the portable C path. OpenSSL is measured as it comes and, in a child process started with
// OPENSSL_ia32cap masking the SHA extensions, as software ("OSSL-sw"). The hash goal compares
// software with software (sw / OSSL-sw); AES is compared where both sides use AES-NI.
// Goals it checks: each hash at least 0.9 of OpenSSL's software speed, AES decryption at least
// 0.8 of OpenSSL's where AES-NI is present.
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/cpu_features.h"
#include "crypto/md5.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  size_t mib = 256;
  int reps = 3;
  std::string dir = "/tmp";
  bool childOpenssl = false;  // internal: print OpenSSL hash speeds only
};

volatile uint8_t g_sink;

// Best throughput in MB/s (10^6 bytes per second) of reps runs of f over bytes.
double Measure(size_t bytes, int reps, const std::function<void()>& f) {
  double best = 0;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::max(best, bytes / s / 1e6);
  }
  return best;
}

void FillRandom(std::vector<uint8_t>& buf) {
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i + 8 <= buf.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    memcpy(&buf[i], &x, 8);
  }
}

double OpensslHash(const EVP_MD* md, const std::vector<uint8_t>& buf, int reps) {
  return Measure(buf.size(), reps, [&] {
    uint8_t d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(buf.data(), buf.size(), d, &n, md, nullptr);
    g_sink = d[0];
  });
}

double OpensslAesDecrypt(std::vector<uint8_t>& buf, int reps) {
  const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                           0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  return Measure(buf.size(), reps, [&] {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // In chunks below INT_MAX, in place like our reader does.
    for (size_t pos = 0; pos < buf.size(); pos += 1 << 30) {
      const int n = static_cast<int>(std::min<size_t>(1 << 30, buf.size() - pos));
      int out = 0;
      EVP_DecryptUpdate(ctx, buf.data() + pos, &out, buf.data() + pos, n);
    }
    EVP_CIPHER_CTX_free(ctx);
  });
}

double OursAesDecrypt(std::vector<uint8_t>& buf, int reps) {
  const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                           0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  return Measure(buf.size(), reps, [&] {
    RijndaelContext ctx;
    RijndaelSetKey(&ctx, key, 16, 16, 1);
    AesDecryptBlocks(&ctx, buf.data(), buf.data(), buf.size() / 16);
  });
}

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const void*, size_t),
          void (*Final)(Ctx*, uint8_t*)>
double OursHash(const std::vector<uint8_t>& buf, int reps) {
  return Measure(buf.size(), reps, [&] {
    Ctx ctx;
    uint8_t d[64];
    Init(&ctx);
    Update(&ctx, buf.data(), buf.size());
    Final(&ctx, d);
    g_sink = d[0];
  });
}

// Runs `tool file` reps times with its output discarded; best MB/s, or 0 if it cannot run.
double Coreutils(const char* tool, const std::string& file, size_t bytes, int reps) {
  double best = 0;
  fflush(stdout);  // the child must not inherit (and later flush) our buffered output
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      execlp(tool, tool, file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    best = std::max(best, bytes / s / 1e6);
  }
  return best;
}

// OpenSSL's software hash speeds, from a child with the SHA extensions masked (the capability
// vector is read when libcrypto loads, so it takes a fresh process).
bool OpensslSoftware(const char* self, const Options& o, double out[3]) {
  std::string cmd = "OPENSSL_ia32cap=':~0x20000000' '" + std::string(self) +
                    "' --child-openssl --mib " + std::to_string(o.mib) + " --reps " +
                    std::to_string(o.reps);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  const int n = fscanf(p, "%lf %lf %lf", &out[0], &out[1], &out[2]);
  return pclose(p) == 0 && n == 3;
}

void PrintRatio(double ours, double peer) {
  if (peer > 0) {
    printf("  %6.2f", ours / peer);
  } else {
    printf("  %6s", "-");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mib" && i + 1 < argc) {
      o.mib = strtoul(argv[++i], nullptr, 10);
    } else if (a == "--reps" && i + 1 < argc) {
      o.reps = atoi(argv[++i]);
    } else if (a == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else if (a == "--child-openssl") {
      o.childOpenssl = true;
    } else {
      fprintf(stderr, "usage: %s [--mib N] [--reps N] [--dir DIR]\n", argv[0]);
      return 2;
    }
  }
  if (o.mib == 0 || o.reps <= 0) return 2;

  std::vector<uint8_t> buf(o.mib << 20);
  FillRandom(buf);

  if (o.childOpenssl) {
    printf("%.1f %.1f %.1f\n", OpensslHash(EVP_md5(), buf, o.reps),
           OpensslHash(EVP_sha256(), buf, o.reps), OpensslHash(EVP_sha512(), buf, o.reps));
    return 0;
  }

  const std::string file = o.dir + "/orx_crypto_bench." + std::to_string(getpid());
  {
    FILE* f = fopen(file.c_str(), "wb");
    if (!f || fwrite(buf.data(), 1, buf.size(), f) != buf.size()) {
      fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
    fclose(f);
  }

  const bool aesNi = CpuHasAesNi();
  const bool shaNi = CpuHasShaNi();
  printf("crypto_bench: %zu MiB, best of %d; AES-NI %s, SHA extensions %s\n", o.mib, o.reps,
         aesNi ? "yes" : "no", shaNi ? "yes" : "no");
  printf("MB/s = 10^6 bytes per second; ratios are ours / peer.\n\n");

  struct Row {
    const char* name;
    double ours, oursSoftware, oursPortable, openssl, opensslSoftware, coreutils;
  };
  Row rows[4] = {};

  rows[0].name = "AES-128 ECB decrypt";
  rows[0].ours = OursAesDecrypt(buf, o.reps);
  rows[0].oursSoftware = rows[0].ours;
  CpuDisableAcceleration(1);
  rows[0].oursPortable = OursAesDecrypt(buf, o.reps);
  CpuDisableAcceleration(0);
  rows[0].openssl = OpensslAesDecrypt(buf, o.reps);

  using Md5H = decltype(&OursHash<Md5Context, Md5Init, Md5Update, Md5Final>);
  struct HashDef {
    const char* name;
    Md5H ours;
    const EVP_MD* (*md)();
    const char* tool;
  };
  const HashDef hashes[3] = {
      {"MD5", OursHash<Md5Context, Md5Init, Md5Update, Md5Final>, EVP_md5, "md5sum"},
      {"SHA-256", OursHash<Sha256Context, Sha256Init, Sha256Update, Sha256Final>, EVP_sha256,
       "sha256sum"},
      {"SHA-512", OursHash<Sha512Context, Sha512Init, Sha512Update, Sha512Final>, EVP_sha512,
       "sha512sum"},
  };
  double software[3] = {0, 0, 0};
  const bool haveSoftware = OpensslSoftware(argv[0], o, software);
  for (int h = 0; h < 3; ++h) {
    Row& r = rows[h + 1];
    r.name = hashes[h].name;
    r.ours = hashes[h].ours(buf, o.reps);
    CpuDisableFeatures(kCpuShaNi);
    r.oursSoftware = hashes[h].ours(buf, o.reps);
    CpuDisableAcceleration(1);
    r.oursPortable = hashes[h].ours(buf, o.reps);
    CpuDisableAcceleration(0);
    r.openssl = OpensslHash(hashes[h].md(), buf, o.reps);
    r.opensslSoftware = haveSoftware ? software[h] : 0;
    r.coreutils = Coreutils(hashes[h].tool, file, buf.size(), o.reps);
  }
  unlink(file.c_str());

  printf("%-20s %8s %8s %8s %8s %8s %8s | %6s %6s %6s\n", "", "ours", "sw", "portable",
         "OpenSSL", "OSSL-sw", "coreutil", "/OSSL", "sw/sw", "/core");
  for (const Row& r : rows) {
    printf("%-20s %8.0f %8.0f %8.0f %8.0f ", r.name, r.ours, r.oursSoftware, r.oursPortable,
           r.openssl);
    if (r.opensslSoftware > 0) {
      printf("%8.0f ", r.opensslSoftware);
    } else {
      printf("%8s ", "-");
    }
    if (r.coreutils > 0) {
      printf("%8.0f |", r.coreutils);
    } else {
      printf("%8s |", "-");
    }
    PrintRatio(r.ours, r.openssl);
    PrintRatio(r.oursSoftware, r.opensslSoftware);
    PrintRatio(r.ours, r.coreutils);
    printf("\n");
  }

  printf("\nGoals:\n");
  bool allMet = true;
  if (aesNi) {
    const double ratio = rows[0].ours / rows[0].openssl;
    const bool met = ratio >= 0.8;
    allMet &= met;
    printf("  AES-128 decrypt >= 0.80 x OpenSSL (both AES-NI): %.2f %s\n", ratio,
           met ? "met" : "NOT MET");
  } else {
    printf("  AES-128 decrypt: no AES-NI here, goal not applicable (portable %.2f x OpenSSL)\n",
           rows[0].ours / rows[0].openssl);
  }
  for (int h = 1; h < 4; ++h) {
    const double peer = haveSoftware ? rows[h].opensslSoftware : rows[h].openssl;
    const double ratio = (haveSoftware ? rows[h].oursSoftware : rows[h].ours) / peer;
    const bool met = ratio >= 0.9;
    allMet &= met;
    printf("  %-7s software >= 0.90 x OpenSSL software%s: %.2f %s (as shipped: %.2f x OpenSSL)\n",
           rows[h].name, haveSoftware ? "" : " (child failed: OpenSSL as is)", ratio,
           met ? "met" : "NOT MET", rows[h].ours / rows[h].openssl);
  }
  return allMet ? 0 : 1;
}
