// MD5, SHA-256 and SHA-512: the RFC 1321 and FIPS 180-2 examples (including the multi-block and
// million-'a' messages), then OpenSSL as an oracle on random lengths fed in random pieces, on
// the portable code and on the SHA extensions where the processor has them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>

#include "crypto/cpu_features.h"
#include "crypto/md5.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"
#include "tests/crypto/test_support.h"

namespace {

// One hash behind a common streaming interface, with the context as raw storage so that the
// test can look at it after Final.
struct HashKind {
  const char* name;
  const char* vectorFile;
  size_t digestSize;
  size_t contextSize;
  std::function<void(void*)> init;
  std::function<void(void*, const void*, size_t)> update;
  std::function<void(void*, uint8_t*)> final;
  const EVP_MD* (*openssl)();
};

const HashKind kHashes[] = {
    {"Md5", "md5.txt", kMd5DigestSize, sizeof(Md5Context),
     [](void* c) { Md5Init(static_cast<Md5Context*>(c)); },
     [](void* c, const void* d, size_t n) { Md5Update(static_cast<Md5Context*>(c), d, n); },
     [](void* c, uint8_t* out) { Md5Final(static_cast<Md5Context*>(c), out); }, EVP_md5},
    {"Sha256", "sha256.txt", kSha256DigestSize, sizeof(Sha256Context),
     [](void* c) { Sha256Init(static_cast<Sha256Context*>(c)); },
     [](void* c, const void* d, size_t n) { Sha256Update(static_cast<Sha256Context*>(c), d, n); },
     [](void* c, uint8_t* out) { Sha256Final(static_cast<Sha256Context*>(c), out); },
     EVP_sha256},
    {"Sha512", "sha512.txt", kSha512DigestSize, sizeof(Sha512Context),
     [](void* c) { Sha512Init(static_cast<Sha512Context*>(c)); },
     [](void* c, const void* d, size_t n) { Sha512Update(static_cast<Sha512Context*>(c), d, n); },
     [](void* c, uint8_t* out) { Sha512Final(static_cast<Sha512Context*>(c), out); },
     EVP_sha512},
};

// The code paths: everything the processor has, without the SHA extensions (AVX2 where
// present), and portable C.
struct Param {
  const HashKind* hash;
  unsigned disabled;  // CpuDisableFeatures mask
  const char* path;
};

class Hash : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { CpuDisableFeatures(GetParam().disabled); }
  void TearDown() override { CpuDisableAcceleration(0); }

  // Hashes data in pieces whose lengths come from rng (all at once when rng is null).
  Bytes Digest(const Bytes& data, std::mt19937_64* rng) {
    const HashKind& h = *GetParam().hash;
    alignas(16) uint8_t ctx[512];
    h.init(ctx);
    size_t pos = 0;
    while (pos < data.size()) {
      size_t n = data.size() - pos;
      if (rng) n = std::min<size_t>(n, (*rng)() % 3 == 0 ? (*rng)() % 300 : (*rng)() % 17);
      h.update(ctx, data.data() + pos, n);
      pos += n;
    }
    Bytes out(h.digestSize);
    h.final(ctx, out.data());
    return out;
  }
};

std::vector<Param> AllParams() {
  std::vector<Param> p;
  for (const HashKind& h : kHashes) {
    p.push_back({&h, 0, "Accelerated"});
    p.push_back({&h, kCpuShaNi, "NoShaExtensions"});
    p.push_back({&h, kCpuAll, "Portable"});
  }
  return p;
}

INSTANTIATE_TEST_SUITE_P(All, Hash, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           return std::string(info.param.hash->name) + info.param.path;
                         });

TEST_P(Hash, KnownAnswers) {
  for (const auto& c : LoadVectors(GetParam().hash->vectorFile)) {
    const Bytes message = MessageOf(c);
    SCOPED_TRACE(c.at("msg") + " x" + (c.count("repeat") ? c.at("repeat") : "1"));
    EXPECT_EQ(ToHex(Digest(message, nullptr)), c.at("digest"));
    std::mt19937_64 rng(message.size());
    EXPECT_EQ(ToHex(Digest(message, &rng)), c.at("digest"));
  }
}

TEST_P(Hash, MatchesOpensslOnRandomLengths) {
  const HashKind& h = *GetParam().hash;
  std::mt19937_64 rng(0x5EED + h.digestSize);
  for (int trial = 0; trial < 150; ++trial) {
    // Mostly lengths around the padding boundaries, some longer runs (past the eight blocks
    // that the multi-block schedules take at once).
    const size_t length = trial < 100 ? rng() % 300 : rng() % 20000;
    const Bytes data = RandomBytes(rng, length);
    uint8_t expected[EVP_MAX_MD_SIZE];
    unsigned expectedLength = 0;
    ASSERT_EQ(EVP_Digest(data.data(), data.size(), expected, &expectedLength, h.openssl(),
                         nullptr),
              1);
    ASSERT_EQ(expectedLength, h.digestSize);
    // Odd trials in one piece, so that long runs reach the multi-block paths.
    ASSERT_EQ(ToHex(Digest(data, trial % 2 ? nullptr : &rng)), ToHex(expected, expectedLength))
        << "length " << length;
  }
}

TEST_P(Hash, FinalWipesTheContext) {
  const HashKind& h = *GetParam().hash;
  alignas(16) uint8_t ctx[512];
  h.init(ctx);
  const char text[] = "secret password bytes";
  h.update(ctx, text, sizeof(text) - 1);
  uint8_t digest[64];
  h.final(ctx, digest);
  for (size_t i = 0; i < h.contextSize; ++i) ASSERT_EQ(ctx[i], 0) << "byte " << i;
}

}  // namespace
