// The archive-independent part of checking a signature block: the block's own fields, the
// digest it selects, and opening the certificate and the signature with RSA. Everything here
// works on bytes in memory; reading the block and the archive file, the CRC of the block, the
// progress and cancel callbacks and the conversion of the signing time belong to the reader.
//
// SignatureBlock, 520 bytes, integers little-endian:
//   0   u16  HeaderCrc   low 16 bits of the CRC-32 register over bytes 2..519 (checked by the
//                        reader, which owns CRC-32)
//   2   u8   type        'A'
//   3   u16  DigestKind  0 = SHA-512, 1 = SHA-256, 2 = MD5
//   5   u16  HeaderSize  520
//   7   u8   format      11
//   8   384  certificate three 128-byte RSA blocks opened with the root key
//   392 128  signature   one 128-byte RSA block opened with the signer's key
// In an archive with encrypted headers the block is stored as a u16 length L (520..4096) and L
// bytes enciphered with the header cipher, of which the first 520 are the block.
//
// SignerCertificate: the three certificate plaintexts joined: bytes 0..257 are the signer's
// RsaPublicKey, then the signer's name, NUL-terminated ANSI. SignedDigest: the signature
// plaintext, exactly 68 bytes: a 64-byte digest area (the first 16, 32 or 64 bytes are the
// digest of the archive file in front of the block) and the signing time as a u32 DosDateTime
// (date high, time low, local time).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "crypto/md5.h"
#include "crypto/rsa.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

constexpr size_t kSignatureBlockSize = 520;
constexpr uint8_t kSignatureBlockType = 'A';
constexpr uint8_t kSignatureFormat = 11;
constexpr size_t kSignatureCertificateOffset = 8;
constexpr size_t kSignatureCertificateSize = 384;
constexpr size_t kSignatureFieldOffset = 392;
constexpr size_t kSignatureFieldSize = 128;
// Longest stored (encrypted) signature block accepted; nothing the writer makes comes near it.
constexpr size_t kSignatureStoredMaxLength = 4096;
// Signer key plus at least the name's terminator.
constexpr size_t kSignerCertificateMinSize = kRsaPublicKeySize + 1;
constexpr size_t kSignedDigestSize = 68;
constexpr size_t kSignedDigestTimeOffset = 64;
constexpr size_t kSignerNameMax = 271;

enum SignatureDigestKind : uint16_t {
  kDigestSha512 = 0,
  kDigestSha256 = 1,
  kDigestMd5 = 2,
};

// Type, format byte, HeaderSize and DigestKind of a deciphered 520-byte block. Returns 1, or 0
// with *error = 9008. (A DigestKind other than 0, 1, 2 is refused rather than guessed at.)
int CheckSignatureBlock(const uint8_t block[kSignatureBlockSize], int* error);
// The DigestKind field of a checked block.
uint16_t SignatureDigestKindOf(const uint8_t block[kSignatureBlockSize]);

// The stored length L of an encrypted signature block must be 520..4096. Returns 1, or 0 with
// *error = 9008.
int CheckSignatureStoredLength(size_t storedLength, int* error);
// Deciphers the L stored bytes in place with the header password (the one the header scan
// used); the first 520 bytes are then the block. L must be a multiple of 8 or the buffer must
// hold L rounded up to one. The cipher state is wiped before returning.
void DecryptSignatureBlock(uint8_t* stored, size_t storedLength, const uint8_t* password,
                           size_t passwordLength);

// The digest a signature covers, chosen by DigestKind.
struct SignatureDigest {
  uint16_t kind;
  union {
    Md5Context md5;
    Sha256Context sha256;
    Sha512Context sha512;
  };
};
// Returns 0 for a kind other than 0, 1, 2.
int SignatureDigestInit(SignatureDigest* digest, uint16_t kind);
void SignatureDigestUpdate(SignatureDigest* digest, const void* data, size_t length);
// Writes the digest (16, 32 or 64 bytes) and returns its length; wipes the context.
size_t SignatureDigestFinal(SignatureDigest* digest, uint8_t out[kSha512DigestSize]);

// What a valid signature says.
struct SignerInfo {
  char signer[kSignerNameMax + 1];  // NUL-terminated
  uint32_t signedAtDos;             // DosDateTime, local time of the signer's machine
};

// Opens the certificate with rootKey and the signature with the certified signer key, and
// compares the signed digest with digest (digestLength bytes). Returns 1 and fills *info, or 0
// with *error set: 9032/9034 from opening the RSA fields (9034: a certificate not made with the
// root key, a signature not made with the signer's key, a signer key above 1024 bits), 9008 (a
// certificate shorter than 259 bytes, a signed digest not 68 bytes long), 9009 (the digests
// differ).
int CheckSignature(const uint8_t block[kSignatureBlockSize], const uint8_t* digest,
                   size_t digestLength, const RsaPublicKey* rootKey, SignerInfo* info,
                   int* error);
