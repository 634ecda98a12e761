// The RSA public-key operation on blocks of up to 1024 bits, with the removal of PKCS#1 v1.5
// block type 1 padding: what opening a signature needs. Nothing here uses a private key. All
// numbers live in fixed-size storage; nothing is allocated.
#pragma once

#include <stddef.h>
#include <stdint.h>

// An unsigned integer of 33 digits of 32 bits (1056 bits), least significant digit first.
constexpr int kBigNumDigits = 33;
struct BigNum {
  uint32_t digit[kBigNumDigits];
};

constexpr int RSA_ERR_DATA = 1025;  // input not below the modulus, or not a type 1 block
constexpr int RSA_ERR_LEN = 1030;   // input longer than the modulus, or key too large

constexpr uint32_t kRsaMaxBits = 1024;
constexpr size_t kRsaMaxModulusBytes = 128;
// PKCS#1 v1.5: 00 01, at least eight FF, 00, then the data.
constexpr size_t kRsaPaddingOverhead = 11;
constexpr size_t kRsaPublicKeySize = 258;

// A public key as stored in the stub and in signer certificates (258 bytes): bit count of the
// modulus (u16 little-endian, at most 1024), modulus (128 bytes, unsigned big-endian), public
// exponent (128 bytes, unsigned big-endian). The modulus length in bytes is (bits + 7) / 8.
struct RsaPublicKey {
  uint16_t bits;
  uint8_t modulus[kRsaMaxModulusBytes];
  uint8_t exponent[kRsaMaxModulusBytes];
};
static_assert(sizeof(RsaPublicKey) == kRsaPublicKeySize, "RsaPublicKey is the stored layout");

// Reads the 258-byte stored form.
void RsaPublicKeyFromBytes(RsaPublicKey* key, const uint8_t bytes[kRsaPublicKeySize]);
// Modulus length in bytes, (bits + 7) / 8.
size_t RsaModulusLength(const RsaPublicKey* key);

// The raw operation m = c^e mod n on the big-endian input c. Writes exactly the modulus length
// of bytes to output (at most 128). Returns 0, or RSA_ERR_DATA when c is not below n, n is zero,
// the input is longer than 128 bytes or the key's bit count exceeds 1024.
int RsaPublicBlock(uint8_t* output, size_t* outputLength, const uint8_t* input, size_t inputLength,
                   const RsaPublicKey* key);

// The public operation followed by the removal of type 1 padding. output receives at most
// modulus length - 11 bytes. Returns 0, RSA_ERR_LEN (input longer than the modulus, or a key of
// more than 1024 bits) or RSA_ERR_DATA (see RsaPublicBlock, or a malformed type 1 block).
int RsaPublicDecrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                     size_t inputLength, const RsaPublicKey* key);

// Opens a field of several RSA blocks: splits input into 128-byte chunks (the last one shorter
// when length is not a multiple of 128), opens each with RsaPublicDecrypt and joins the
// plaintexts into output (capacity bytes). Returns 1, or 0 with *outputLength = 0 and *error =
// 9032 (length > capacity, or the plaintexts would not fit: possible only when a short last
// chunk opens to more bytes than it holds) or 9034 (a chunk refused).
int RsaDecryptChunks(const uint8_t* input, size_t length, uint8_t* output, size_t* outputLength,
                     size_t capacity, const RsaPublicKey* key, int* error);

// The multi-precision arithmetic beneath, exposed for tests.
// Reads a big-endian byte string (at most 4 * kBigNumDigits bytes) into digits, from the end
// backwards, four bytes to a digit; missing high digits are 0.
void BigNumFromBytes(BigNum* x, const uint8_t* bytes, size_t length);
// Writes the low length bytes of x big-endian (zero bytes on the left).
void BigNumToBytes(const BigNum* x, uint8_t* bytes, size_t length);
// Number of significant digits (0 for zero).
int BigNumDigitCount(const BigNum* x);
// -1, 0 or 1 comparing the low `digits` digits of a and b.
int BigNumCompare(const BigNum* a, const BigNum* b, int digits);
// result = base^exponent mod modulus; returns 0 (result untouched) when modulus is zero.
int BigNumModExp(BigNum* result, const BigNum* base, const BigNum* exponent,
                 const BigNum* modulus);
