// The RSA public step: the BigNum arithmetic against OpenSSL's BN_mod_exp on random numbers of
// every size, the public operation with type 1 padding against OpenSSL's private operation on
// random 1024-bit keys, and hand-built blocks for the padding rules.
#include "crypto/rsa.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>

#include "common/result_codes.h"
#include "tests/crypto/rsa_oracle.h"
#include "tests/crypto/test_support.h"

namespace {

// Keys are slow to make; the tests share a few.
const OracleKey& Key(int index) {
  // A key is made on the first call that asks for it and kept until the process ends, so the
  // returned reference stays valid across tests. index has to be 0, 1 or 2.
  static std::unique_ptr<OracleKey> keys[3];
  // Where unsigned long has 64 bits the third exponent is 0x100020003, a 33-bit number, so it
  // reaches into a second 32-bit digit, while the other two fit in one.
  static const unsigned long kExponents[3] = {65537, 3, 0x10001UL * 0x10001UL + 2};
  if (!keys[index]) keys[index] = std::make_unique<OracleKey>(1024, kExponents[index]);
  return *keys[index];
}

BigNum NumberOf(const Bytes& be) {
  BigNum x;
  BigNumFromBytes(&x, be.data(), be.size());
  return x;
}

TEST(BigNum, BytesRoundTripAndCompare) {
  const Bytes be = FromHex("0102030405060708090a");
  BigNum x = NumberOf(be);
  // Ten bytes fill two and a half digits, least significant digit first: the last four bytes 07 08
  // 09 0a become digit 0, and the leading 01 02 stand alone in digit 2.
  EXPECT_EQ(x.digit[0], 0x0708090au);
  EXPECT_EQ(x.digit[1], 0x03040506u);
  EXPECT_EQ(x.digit[2], 0x0102u);
  EXPECT_EQ(BigNumDigitCount(&x), 3);
  // Two bytes more than the number needs, so the output has to be right-aligned with zeros in
  // front.
  Bytes out(12);
  BigNumToBytes(&x, out.data(), out.size());
  EXPECT_EQ(ToHex(out), "00000102030405060708090a");
  BigNum y = NumberOf(FromHex("0102030405060708090b"));
  // x and y differ only in their last byte, 0a against 0b, so the comparison has to go down to
  // digit 0 to tell them apart.
  EXPECT_EQ(BigNumCompare(&x, &y, 3), -1);
  EXPECT_EQ(BigNumCompare(&y, &x, 3), 1);
  EXPECT_EQ(BigNumCompare(&x, &y, 0), 0);  // compares no digits
  BigNum zero = NumberOf(Bytes(5, 0));
  EXPECT_EQ(BigNumDigitCount(&zero), 0);
}

// Random modulus, base and exponent sizes from one digit to the full width, odd and even
// moduli, bases above the modulus: the quotient estimation, add-back and shift corners.
TEST(BigNum, ModExpMatchesOpenssl) {
  std::mt19937_64 rng(0xB16);
  BN_CTX* ctx = BN_CTX_new();
  for (int trial = 0; trial < 300; ++trial) {
    const size_t modBytes = 1 + rng() % 128;
    Bytes mod = RandomBytes(rng, modBytes);
    // The shift depends on where the first byte falls in its 32-bit digit: 0x80 gives shift 0 when
    // modBytes is a multiple of 4, and 0x01 gives shift 31 when modBytes is one more than such a
    // multiple.
    if (trial % 5 == 0) mod[0] = 0x80;  // top bit set: shift 0
    if (trial % 7 == 0) mod[0] = 0x01;  // shift 31 on the top digit
    if (trial % 11 == 0) std::fill(mod.begin() + 1, mod.end(), 0xFF);
    // A modulus of zero makes BigNumModExp return 0, which would fail the assertion below. A
    // one-byte random modulus can well come out as zero, so it becomes 1.
    if (std::all_of(mod.begin(), mod.end(), [](uint8_t b) { return b == 0; })) mod.back() = 1;
    const Bytes base = RandomBytes(rng, 1 + rng() % 128);
    // The first 200 exponents fit in one digit; the last 100 run up to the full 128 bytes.
    const Bytes exp = RandomBytes(rng, trial < 200 ? 1 + rng() % 4 : 1 + rng() % 128);

    // The base goes in unreduced and may be longer than the modulus, so BigNumModExp has to reduce
    // it itself.
    BigNum n = NumberOf(mod), c = NumberOf(base), e = NumberOf(exp), m;
    ASSERT_EQ(BigNumModExp(&m, &c, &e, &n), 1);
    Bytes got(128);
    BigNumToBytes(&m, got.data(), got.size());

    BIGNUM* bn = BN_bin2bn(mod.data(), static_cast<int>(mod.size()), nullptr);
    BIGNUM* bc = BN_bin2bn(base.data(), static_cast<int>(base.size()), nullptr);
    BIGNUM* be = BN_bin2bn(exp.data(), static_cast<int>(exp.size()), nullptr);
    BIGNUM* br = BN_new();
    ASSERT_EQ(BN_mod_exp(br, bc, be, bn, ctx), 1);
    Bytes want(128);
    // Pads on the left to 128 bytes, the width of got, so that the two hex strings can be compared
    // directly.
    BN_bn2binpad(br, want.data(), 128);
    BN_free(bn);
    BN_free(bc);
    BN_free(be);
    BN_free(br);
    ASSERT_EQ(ToHex(got), ToHex(want)) << "trial " << trial << " mod " << ToHex(mod);
  }
  BN_CTX_free(ctx);
}

TEST(BigNum, ModExpSmallCases) {
  struct Case {
    uint32_t base, exp, mod, want;
  };
  // The edges are exponent 0, base 0, modulus 1 (the result is 0 for any base) and a base above
  // the modulus with exponent 1, where 7 mod 5 = 2 needs a reduction without any multiplication.
  // For 2^10 the result is 1024 - 1000 = 24.
  for (Case t : {Case{5, 0, 7, 1}, Case{0, 5, 7, 0}, Case{123, 77, 1, 0}, Case{2, 10, 1000, 24},
                 Case{3, 3, 0xFFFFFFFF, 27}, Case{7, 1, 5, 2}}) {
    // Only digit 0 is set below, so the inputs must start as all zeros. m is pure output and needs
    // no initial value.
    BigNum b = {}, e = {}, n = {}, m;
    b.digit[0] = t.base;
    e.digit[0] = t.exp;
    n.digit[0] = t.mod;
    ASSERT_EQ(BigNumModExp(&m, &b, &e, &n), 1);
    EXPECT_EQ(m.digit[0], t.want) << t.base << "^" << t.exp << " mod " << t.mod;
  }
  BigNum b = {}, e = {}, zero = {}, m;
  EXPECT_EQ(BigNumModExp(&m, &b, &e, &zero), 0);
}

TEST(Rsa, PublicDecryptOpensSignaturesOfRandomKeys) {
  std::mt19937_64 rng(0x51);
  for (int k = 0; k < 3; ++k) {
    const OracleKey& key = Key(k);
    const RsaPublicKey pub = key.PublicKey();
    EXPECT_EQ(pub.bits, 1024);
    for (int trial = 0; trial < 25; ++trial) {
      // Type 1 padding takes 11 of the 128 bytes, so 117 is the longest data. Trials 0 and 1 pin
      // both ends of the range, the others fall anywhere in 0 to 117.
      const size_t length = trial == 0 ? 0 : trial == 1 ? 117 : rng() % 118;
      const Bytes data = RandomBytes(rng, length);
      const Bytes sig = key.SignPkcs1(data);
      uint8_t out[128];
      // A value no trial expects, so a call that succeeds without setting the length is noticed,
      // even for empty data.
      size_t outLength = 999;
      ASSERT_EQ(RsaPublicDecrypt(out, &outLength, sig.data(), sig.size(), &pub), 0);
      ASSERT_EQ(outLength, length);
      ASSERT_EQ(ToHex(out, outLength), ToHex(data));
    }
  }
}

TEST(Rsa, PublicBlockIsTheRawOperation) {
  const OracleKey& key = Key(0);
  const RsaPublicKey pub = key.PublicKey();
  std::mt19937_64 rng(0x52);
  Bytes block = RandomBytes(rng, 128);
  block[0] = 0x00;  // below the modulus
  const Bytes c = key.PrivateRaw(block);
  uint8_t out[128];
  size_t outLength = 0;
  ASSERT_EQ(RsaPublicBlock(out, &outLength, c.data(), c.size(), &pub), 0);
  // Nothing is stripped here: the leading zero byte counts, and the length is that of the modulus.
  EXPECT_EQ(outLength, 128u);
  EXPECT_EQ(ToHex(out, 128), ToHex(block));
}

TEST(Rsa, ShortInputIsANumberWithLeadingZeros) {
  const RsaPublicKey pub = Key(0).PublicKey();
  const Bytes shortInput = {0x02, 0x00, 0x01};
  Bytes padded(128, 0);
  std::copy(shortInput.begin(), shortInput.end(), padded.end() - 3);
  uint8_t a[128], b[128];
  size_t la = 0, lb = 0;
  ASSERT_EQ(RsaPublicBlock(a, &la, shortInput.data(), shortInput.size(), &pub), 0);
  ASSERT_EQ(RsaPublicBlock(b, &lb, padded.data(), padded.size(), &pub), 0);
  // The output length follows the modulus, not the three input bytes.
  EXPECT_EQ(la, 128u);
  EXPECT_EQ(ToHex(a, la), ToHex(b, lb));
}

TEST(Rsa, RefusesInputsNotBelowTheModulusOrTooLong) {
  const OracleKey& key = Key(0);
  const RsaPublicKey pub = key.PublicKey();
  Bytes modulus = key.Modulus();
  uint8_t out[128];
  size_t outLength = 0;
  // The modulus is 128 bytes long and so passes as to length; it is refused because the number
  // must be strictly below the modulus.
  EXPECT_EQ(RsaPublicDecrypt(out, &outLength, modulus.data(), modulus.size(), &pub), RSA_ERR_DATA);
  Bytes above = modulus;
  above.back() += 1;
  EXPECT_EQ(RsaPublicDecrypt(out, &outLength, above.data(), above.size(), &pub), RSA_ERR_DATA);
  // As a number this is zero and below the modulus, so the refusal rests on the byte count alone.
  Bytes tooLong(129, 0);
  EXPECT_EQ(RsaPublicDecrypt(out, &outLength, tooLong.data(), tooLong.size(), &pub), RSA_ERR_LEN);
}

TEST(Rsa, RefusesKeysAboveOneThousandTwentyFourBits) {
  const OracleKey& key = Key(0);
  RsaPublicKey pub = key.PublicKey();
  const Bytes sig = key.SignPkcs1(Bytes(20, 7));
  uint8_t out[128];
  size_t outLength = 0;
  // One bit over the limit. The two entry points refuse it with different codes, LEN from
  // RsaPublicDecrypt and DATA from RsaPublicBlock.
  pub.bits = 1025;
  EXPECT_EQ(RsaPublicDecrypt(out, &outLength, sig.data(), sig.size(), &pub), RSA_ERR_LEN);
  EXPECT_EQ(RsaPublicBlock(out, &outLength, sig.data(), sig.size(), &pub), RSA_ERR_DATA);
  pub.bits = 1016;  // 127 bytes: a 128-byte input is now longer than the modulus
  EXPECT_EQ(RsaPublicDecrypt(out, &outLength, sig.data(), sig.size(), &pub), RSA_ERR_LEN);
}

// Hand-built blocks opened after the raw private operation: the type 1 padding rules.
TEST(Rsa, PaddingRules) {
  const OracleKey& key = Key(0);
  const RsaPublicKey pub = key.PublicKey();
  // Lays out b0, b1, a run of FF, an optional 00 separator and filler up to 128 bytes. With fill 0
  // each filler byte equals its own index, so data starting at index 11 reads 11, 12, ... 127 and
  // holds neither 00 nor FF.
  auto block = [](uint8_t b0, uint8_t b1, size_t ffs, bool zero, size_t fill) {
    Bytes b = {b0, b1};
    b.insert(b.end(), ffs, 0xFF);
    if (zero) b.push_back(0x00);
    while (b.size() < 128) b.push_back(static_cast<uint8_t>(fill + b.size()));
    return b;
  };
  struct Case {
    const char* what;
    Bytes block;
    int result;
    size_t dataLength;
  };
  const Case cases[] = {
      {"eight FF, 117 data bytes", block(0, 1, 8, true, 0), 0, 117},
      {"seven FF, 118 data bytes", block(0, 1, 7, true, 0), RSA_ERR_DATA, 0},
      {"no FF at all", block(0, 1, 0, true, 0), RSA_ERR_DATA, 0},
      {"type 2", block(0, 2, 8, true, 0), RSA_ERR_DATA, 0},
      {"first byte not zero", block(1, 1, 8, true, 0), RSA_ERR_DATA, 0},
      {"FF to the end", block(0, 1, 126, false, 0), RSA_ERR_DATA, 0},
      {"FF then 00 as last byte", block(0, 1, 125, true, 0), 0, 0},
      {"FF run broken by a non-zero byte", block(0, 1, 8, false, 1), RSA_ERR_DATA, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.block.size(), 128u) << c.what;
    // The raw operation is needed because SignPkcs1 would add correct padding of its own. The
    // blocks start with 00 or 01 and a 1024-bit modulus with at least 0x80, so they are below the
    // modulus as PrivateRaw requires.
    const Bytes sig = key.PrivateRaw(c.block);
    uint8_t out[128];
    size_t outLength = 999;
    EXPECT_EQ(RsaPublicDecrypt(out, &outLength, sig.data(), sig.size(), &pub), c.result)
        << c.what;
    // For refused blocks the dataLength in the table is only a filler and is not compared.
    if (c.result == 0) {
      EXPECT_EQ(outLength, c.dataLength) << c.what;
      EXPECT_EQ(ToHex(out, outLength), ToHex(c.block.data() + 128 - c.dataLength, c.dataLength));
    }
  }
}

TEST(Rsa, DecryptChunksJoinsAndReportsFailures) {
  const OracleKey& key = Key(0);
  const RsaPublicKey pub = key.PublicKey();
  std::mt19937_64 rng(0x53);
  const Bytes p1 = RandomBytes(rng, 117), p2 = RandomBytes(rng, 117), p3 = RandomBytes(rng, 40);
  Bytes field;
  for (const Bytes* p : {&p1, &p2, &p3}) {
    const Bytes s = key.SignPkcs1(*p);
    field.insert(field.end(), s.begin(), s.end());
  }
  uint8_t out[384];
  size_t outLength = 0;
  int error = 0;
  ASSERT_EQ(RsaDecryptChunks(field.data(), 384, out, &outLength, 384, &pub, &error), 1);
  EXPECT_EQ(ToHex(out, outLength), ToHex(p1) + ToHex(p2) + ToHex(p3));

  // Input longer than the output buffer.
  error = 0;
  // The chunks open to 117 + 117 + 40 = 274 bytes, which would fit in 383, so this limit is on the
  // stored length and not on the result.
  EXPECT_EQ(RsaDecryptChunks(field.data(), 384, out, &outLength, 383, &pub, &error), 0);
  EXPECT_EQ(error, kErrorRsaInputTooLong);

  // The middle chunk made with another key: refused, nothing handed back.
  Bytes mixed = field;
  const Bytes foreign = Key(1).SignPkcs1(p2);
  std::copy(foreign.begin(), foreign.end(), mixed.begin() + 128);
  error = 0;
  // The first chunk still opens correctly, so the length has to be put back to 0 when the second
  // one fails; 77 makes that visible.
  outLength = 77;
  EXPECT_EQ(RsaDecryptChunks(mixed.data(), 384, out, &outLength, 384, &pub, &error), 0);
  EXPECT_EQ(error, kErrorRsaRefused);
  EXPECT_EQ(outLength, 0u);
}

TEST(Rsa, DecryptChunksNeverWritesPastItsCapacity) {
  // A short last chunk is a number with leading zeros and may open to more bytes than it holds.
  // A made-up key shows it: with n = 2^1024 - B and e = 1024, the input 2 opens to the block B.
  Bytes b = {0x00, 0x01};
  b.insert(b.end(), 8, 0xFF);
  b.push_back(0x00);
  while (b.size() < 128) b.push_back(static_cast<uint8_t>(b.size()));
  // Since 2^1024 = n + B and B is below n, 2^1024 mod n is exactly B. B starts with 00 01, so n
  // keeps its top bit and is a true 1024-bit modulus.
  Bytes stored(kRsaPublicKeySize, 0);
  stored[0] = 0x00;
  stored[1] = 0x04;  // 1024 bits
  // 2^1024 - B, big-endian: the two's complement of B in 128 bytes.
  int borrow = 0;
  // Subtracts B from zero byte by byte from the low end: b[127] = 127 gives -127, stored as 129
  // with a borrow, and so on up to b[0] = 0, which becomes 255. The final borrow is the 2^1024 and
  // is dropped.
  for (int i = 127; i >= 0; --i) {
    int v = 0 - b[i] - borrow;
    borrow = v < 0;
    stored[2 + i] = static_cast<uint8_t>(v + (borrow ? 256 : 0));
  }
  // The exponent field starts at offset 130 after the bit count and the modulus; 04 in its
  // second-to-last byte is 0x0400.
  stored[130 + 126] = 0x04;  // e = 1024
  RsaPublicKey key;
  RsaPublicKeyFromBytes(&key, stored.data());

  Bytes field(128, 0);
  field[127] = 0x02;     // a full chunk: 117 bytes
  field.push_back(0x02); // a 1-byte last chunk: another 117 bytes
  uint8_t out[300];
  memset(out, 0xEE, sizeof(out));
  size_t outLength = 0;
  int error = 0;
  ASSERT_EQ(RsaDecryptChunks(field.data(), 128, out, &outLength, 128, &key, &error), 1);
  EXPECT_EQ(ToHex(out, outLength), ToHex(b.data() + 11, 117));

  memset(out, 0xEE, sizeof(out));
  // The lengths match, so only the second chunk can fail: after the first 117 bytes there is room
  // for 12, and it opens to 117.
  EXPECT_EQ(RsaDecryptChunks(field.data(), 129, out, &outLength, 129, &key, &error), 0);
  EXPECT_EQ(error, kErrorRsaInputTooLong);
  EXPECT_EQ(outLength, 0u);
  // Bytes below the capacity may have been written before the failure, so the check starts at 129.
  for (size_t i = 129; i < sizeof(out); ++i) ASSERT_EQ(out[i], 0xEE) << i;

  // 234 is 2 x 117, an exact fit that must still be accepted.
  ASSERT_EQ(RsaDecryptChunks(field.data(), 129, out, &outLength, 234, &key, &error), 1);
  EXPECT_EQ(outLength, 234u);
}

}  // namespace
