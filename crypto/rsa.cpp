// RSA public operation on fixed-size numbers. A modular multiplication forms the full
// 66-digit product and reduces it by schoolbook long division (Knuth's algorithm D) with the
// divisor normalised so that its top digit has its highest bit set; that makes each estimated
// quotient digit at most two too large, which the usual test on the next digit corrects to at
// most one, fixed by one add-back. Exponentiation scans the exponent two bits at a time from its
// most significant non-zero 2-bit group, with c, c^2 and c^3 precomputed.
#include "crypto/rsa.h"

#include <string.h>

#include "common/byte_order.h"
#include "common/result_codes.h"
#include "crypto/wipe.h"

namespace {

constexpr int kProductDigits = 2 * kBigNumDigits;

// The modulus with what every reduction needs: its significant digit count and its
// normalised form.
struct Modulus {
  uint32_t normalised[kBigNumDigits];
  int digits;  // significant digits of n, >= 1
  int shift;   // left shift that sets the top bit of the top digit
};

int CountDigits(const uint32_t* d, int n) {
  while (n > 0 && d[n - 1] == 0) --n;
  return n;
}

int LeadingZeros(uint32_t x) {
  int n = 0;
  while (!(x & 0x80000000u)) {
    x <<= 1;
    ++n;
  }
  return n;
}

void PrepareModulus(Modulus* m, const BigNum* n) {
  m->digits = CountDigits(n->digit, kBigNumDigits);
  const int top = m->digits - 1;
  m->shift = LeadingZeros(n->digit[top]);
  const int s = m->shift;
  for (int i = top; i > 0; --i) {
    m->normalised[i] = (n->digit[i] << s) | (s ? n->digit[i - 1] >> (32 - s) : 0);
  }
  m->normalised[0] = n->digit[0] << s;
}

// r = u mod n, where u has ulen digits (ulen <= kProductDigits). r gets kBigNumDigits digits.
void Reduce(uint32_t* r, const uint32_t* u, int ulen, const Modulus& m) {
  const int n = m.digits;
  const int s = m.shift;
  const uint32_t* vn = m.normalised;
  ulen = CountDigits(u, ulen);
  memset(r, 0, kBigNumDigits * sizeof(uint32_t));
  if (ulen < n) {
    memcpy(r, u, ulen * sizeof(uint32_t));
    return;
  }
  // un = u << s, one digit longer than u.
  uint32_t un[kProductDigits + 1];
  un[ulen] = s ? u[ulen - 1] >> (32 - s) : 0;
  for (int i = ulen - 1; i > 0; --i) un[i] = (u[i] << s) | (s ? u[i - 1] >> (32 - s) : 0);
  un[0] = u[0] << s;

  if (n == 1) {
    uint64_t rem = 0;
    for (int i = ulen; i >= 0; --i) rem = ((rem << 32) | un[i]) % vn[0];
    r[0] = static_cast<uint32_t>(rem) >> s;
    SecureWipe(un, sizeof(un));
    return;
  }

  for (int j = ulen - n; j >= 0; --j) {
    // Estimate the quotient digit from the top two digits of the current remainder and the top
    // digit of the divisor, then correct it with the next digit of each.
    const uint64_t num = (static_cast<uint64_t>(un[j + n]) << 32) | un[j + n - 1];
    uint64_t qhat = num / vn[n - 1];
    uint64_t rhat = num % vn[n - 1];
    while (qhat > 0xFFFFFFFFu ||
           qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat > 0xFFFFFFFFu) break;
    }
    // Multiply and subtract qhat * vn from un[j .. j+n].
    int64_t borrow = 0;
    int64_t t;
    for (int i = 0; i < n; ++i) {
      const uint64_t p = qhat * vn[i];
      t = static_cast<int64_t>(un[i + j]) - borrow - static_cast<int64_t>(p & 0xFFFFFFFFu);
      un[i + j] = static_cast<uint32_t>(t);
      borrow = static_cast<int64_t>(p >> 32) - (t >> 32);
    }
    t = static_cast<int64_t>(un[j + n]) - borrow;
    un[j + n] = static_cast<uint32_t>(t);
    if (t < 0) {
      // qhat was one too large: add the divisor back.
      uint64_t carry = 0;
      for (int i = 0; i < n; ++i) {
        const uint64_t sum = static_cast<uint64_t>(un[i + j]) + vn[i] + carry;
        un[i + j] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
      }
      un[j + n] += static_cast<uint32_t>(carry);
    }
  }
  // The remainder is un[0 .. n-1] shifted back.
  for (int i = 0; i < n - 1; ++i) r[i] = (un[i] >> s) | (s ? un[i + 1] << (32 - s) : 0);
  r[n - 1] = un[n - 1] >> s;
  SecureWipe(un, sizeof(un));
}

// r = a * b mod n; r may alias a or b.
void ModMul(BigNum* r, const BigNum* a, const BigNum* b, const Modulus& m) {
  uint32_t product[kProductDigits] = {0};
  const int la = CountDigits(a->digit, kBigNumDigits);
  const int lb = CountDigits(b->digit, kBigNumDigits);
  for (int i = 0; i < la; ++i) {
    uint64_t carry = 0;
    const uint64_t ai = a->digit[i];
    for (int j = 0; j < lb; ++j) {
      const uint64_t t = ai * b->digit[j] + product[i + j] + carry;
      product[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    product[i + lb] = static_cast<uint32_t>(carry);
  }
  Reduce(r->digit, product, la + lb, m);
  SecureWipe(product, sizeof(product));
}

}  // namespace

void BigNumFromBytes(BigNum* x, const uint8_t* bytes, size_t length) {
  memset(x, 0, sizeof(*x));
  if (length > 4 * kBigNumDigits) length = 4 * kBigNumDigits;
  for (size_t i = 0; i < length; ++i) {
    const size_t fromEnd = i;  // byte i from the end is bits 8*i .. 8*i+7
    x->digit[fromEnd / 4] |= static_cast<uint32_t>(bytes[length - 1 - i]) << (8 * (fromEnd % 4));
  }
}

void BigNumToBytes(const BigNum* x, uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    bytes[length - 1 - i] =
        i < 4 * kBigNumDigits ? static_cast<uint8_t>(x->digit[i / 4] >> (8 * (i % 4))) : 0;
  }
}

int BigNumDigitCount(const BigNum* x) { return CountDigits(x->digit, kBigNumDigits); }

int BigNumCompare(const BigNum* a, const BigNum* b, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    if (a->digit[i] != b->digit[i]) return a->digit[i] < b->digit[i] ? -1 : 1;
  }
  return 0;
}

int BigNumModExp(BigNum* result, const BigNum* base, const BigNum* exponent,
                 const BigNum* modulus) {
  if (BigNumDigitCount(modulus) == 0) return 0;
  Modulus m;
  PrepareModulus(&m, modulus);
  BigNum one;
  memset(&one, 0, sizeof(one));
  one.digit[0] = 1;
  // power[g] = base^g mod n for the 2-bit groups g = 1, 2, 3.
  BigNum power[4];
  memset(power, 0, sizeof(power));
  ModMul(&power[1], base, &one, m);
  ModMul(&power[2], &power[1], &power[1], m);
  ModMul(&power[3], &power[2], &power[1], m);
  BigNum acc;
  ModMul(&acc, &one, &one, m);  // 1 mod n (0 when n is 1)

  int group = 16 * BigNumDigitCount(exponent) - 1;
  while (group >= 0 && ((exponent->digit[group / 16] >> (2 * (group % 16))) & 3) == 0) --group;
  for (; group >= 0; --group) {
    const uint32_t g = (exponent->digit[group / 16] >> (2 * (group % 16))) & 3;
    ModMul(&acc, &acc, &acc, m);
    ModMul(&acc, &acc, &acc, m);
    if (g != 0) ModMul(&acc, &acc, &power[g], m);
  }
  *result = acc;
  SecureWipeObject(&acc);
  SecureWipe(power, sizeof(power));
  SecureWipeObject(&m);
  return 1;
}

void RsaPublicKeyFromBytes(RsaPublicKey* key, const uint8_t bytes[kRsaPublicKeySize]) {
  key->bits = LoadLe16(bytes);
  memcpy(key->modulus, bytes + 2, kRsaMaxModulusBytes);
  memcpy(key->exponent, bytes + 2 + kRsaMaxModulusBytes, kRsaMaxModulusBytes);
}

size_t RsaModulusLength(const RsaPublicKey* key) { return (key->bits + 7u) / 8u; }

int RsaPublicBlock(uint8_t* output, size_t* outputLength, const uint8_t* input, size_t inputLength,
                   const RsaPublicKey* key) {
  if (key->bits > kRsaMaxBits || inputLength > kRsaMaxModulusBytes) return RSA_ERR_DATA;
  const size_t k = RsaModulusLength(key);
  BigNum c, n, e, m;
  BigNumFromBytes(&c, input, inputLength);
  BigNumFromBytes(&n, key->modulus, kRsaMaxModulusBytes);
  BigNumFromBytes(&e, key->exponent, kRsaMaxModulusBytes);
  const int nd = BigNumDigitCount(&n);
  int result = 0;
  // c must be below n; the comparison covers the significant digits of n.
  if (nd == 0 || BigNumCompare(&c, &n, nd) >= 0) {
    result = RSA_ERR_DATA;
  } else {
    BigNumModExp(&m, &c, &e, &n);
    BigNumToBytes(&m, output, k);
    *outputLength = k;
  }
  SecureWipeObject(&c);
  SecureWipeObject(&m);
  return result;
}

int RsaPublicDecrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                     size_t inputLength, const RsaPublicKey* key) {
  // A key above 1024 bits does not fit the 128-byte fields of its own record.
  if (key->bits > kRsaMaxBits) return RSA_ERR_LEN;
  const size_t k = RsaModulusLength(key);
  if (inputLength > k) return RSA_ERR_LEN;
  uint8_t block[kRsaMaxModulusBytes];
  size_t blockLength = 0;
  int result = RsaPublicBlock(block, &blockLength, input, inputLength, key);
  if (result == 0) {
    // 00 01 FF..FF 00 data, with at least eight FF bytes.
    size_t i = 2;
    if (k < kRsaPaddingOverhead || block[0] != 0 || block[1] != 1) {
      result = RSA_ERR_DATA;
    } else {
      while (i < k - 1 && block[i] == 0xFF) ++i;
      if (block[i] != 0) {
        result = RSA_ERR_DATA;
      } else {
        ++i;
        const size_t dataLength = k - i;
        if (dataLength + kRsaPaddingOverhead > k) {
          result = RSA_ERR_DATA;
        } else {
          memcpy(output, block + i, dataLength);
          *outputLength = dataLength;
        }
      }
    }
  }
  SecureWipe(block, sizeof(block));
  return result;
}

int RsaDecryptChunks(const uint8_t* input, size_t length, uint8_t* output, size_t* outputLength,
                     size_t capacity, const RsaPublicKey* key, int* error) {
  *outputLength = 0;
  if (length > capacity) {
    *error = kErrorRsaInputTooLong;
    return 0;
  }
  size_t total = 0;
  uint8_t plain[kRsaMaxModulusBytes];
  for (size_t offset = 0; offset < length; offset += kRsaMaxModulusBytes) {
    size_t chunk = length - offset;
    if (chunk > kRsaMaxModulusBytes) chunk = kRsaMaxModulusBytes;
    size_t plainLength = 0;
    if (RsaPublicDecrypt(plain, &plainLength, input + offset, chunk, key) != 0) {
      SecureWipe(output, total);
      SecureWipe(plain, sizeof(plain));
      *error = kErrorRsaRefused;
      return 0;
    }
    // A full chunk yields at least 11 bytes less than it holds, but a short last chunk is a
    // number with leading zeros and may yield up to 117 bytes: check the room every time.
    if (plainLength > capacity - total) {
      SecureWipe(output, total);
      SecureWipe(plain, sizeof(plain));
      *error = kErrorRsaInputTooLong;
      return 0;
    }
    memcpy(output + total, plain, plainLength);
    total += plainLength;
  }
  SecureWipe(plain, sizeof(plain));
  *outputLength = total;
  return 1;
}
