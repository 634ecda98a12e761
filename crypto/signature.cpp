/*
 * Takes a signature block from its stored form to a verdict in separate steps that the caller
 * strings together. An enciphered block has its stored length checked and is deciphered in place,
 * after which its fixed fields are tested. The kind read from the block selects the hash that the
 * init, update and final calls then run over the caller's data. CheckSignature compares the result
 * with the digest inside the signature, using a signer key that is itself taken from the
 * certificate opened with the root key.
 */
#include "crypto/signature.h"

#include <string.h>

#include "common/byte_order.h"
#include "common/result_codes.h"
#include "crypto/header_cipher.h"
#include "crypto/wipe.h"

int CheckSignatureBlock(const uint8_t block[kSignatureBlockSize], int* error) {
  const uint16_t kind = LoadLe16(block + 3);
  if (block[2] != kSignatureBlockType || block[7] != kSignatureFormat ||
      LoadLe16(block + 5) != kSignatureBlockSize ||
      (kind != kDigestSha512 && kind != kDigestSha256 && kind != kDigestMd5)) {
    *error = kErrorSignatureMalformed;
    return 0;
  }
  return 1;
}

// Reads the field without testing it, so the value is one of the three known kinds only if
// CheckSignatureBlock has accepted the block.
uint16_t SignatureDigestKindOf(const uint8_t block[kSignatureBlockSize]) {
  return LoadLe16(block + 3);
}

// The lower bound guarantees that a whole block is present once the bytes are deciphered.
int CheckSignatureStoredLength(size_t storedLength, int* error) {
  if (storedLength < kSignatureBlockSize || storedLength > kSignatureStoredMaxLength) {
    *error = kErrorSignatureMalformed;
    return 0;
  }
  return 1;
}

void DecryptSignatureBlock(uint8_t* stored, size_t storedLength, const uint8_t* password,
                           size_t passwordLength) {
  BlowfishContext ctx;
  DeriveHeaderKey(password, passwordLength, &ctx);
  DecryptHeaderData(stored, storedLength, &ctx);
  SecureWipeObject(&ctx);
}

int SignatureDigestInit(SignatureDigest* digest, uint16_t kind) {
  // Stored before the switch, so after a refused kind the update call does nothing and the final
  // call returns 0 without touching out.
  digest->kind = kind;
  switch (kind) {
    case kDigestSha512:
      Sha512Init(&digest->sha512);
      return 1;
    case kDigestSha256:
      Sha256Init(&digest->sha256);
      return 1;
    case kDigestMd5:
      Md5Init(&digest->md5);
      return 1;
    default:
      return 0;
  }
}

void SignatureDigestUpdate(SignatureDigest* digest, const void* data, size_t length) {
  switch (digest->kind) {
    case kDigestSha512:
      Sha512Update(&digest->sha512, data, length);
      break;
    case kDigestSha256:
      Sha256Update(&digest->sha256, data, length);
      break;
    case kDigestMd5:
      Md5Update(&digest->md5, data, length);
      break;
  }
}

size_t SignatureDigestFinal(SignatureDigest* digest, uint8_t out[kSha512DigestSize]) {
  switch (digest->kind) {
    case kDigestSha512:
      Sha512Final(&digest->sha512, out);
      return kSha512DigestSize;
    case kDigestSha256:
      Sha256Final(&digest->sha256, out);
      return kSha256DigestSize;
    case kDigestMd5:
      Md5Final(&digest->md5, out);
      return kMd5DigestSize;
  }
  return 0;
}

int CheckSignature(const uint8_t block[kSignatureBlockSize], const uint8_t* digest,
                   size_t digestLength, const RsaPublicKey* rootKey, SignerInfo* info,
                   int* error) {
  uint8_t certificate[kSignatureCertificateSize];
  uint8_t signedDigest[kSignatureFieldSize];
  size_t certificateLength = 0, signedLength = 0;
  RsaPublicKey signerKey;
  // Set before the first goto, since C++ forbids jumping forward over an initialised declaration
  // in the same scope.
  int ok = 0;

  if (!RsaDecryptChunks(block + kSignatureCertificateOffset, kSignatureCertificateSize,
                        certificate, &certificateLength, sizeof(certificate), rootKey, error)) {
    goto done;
  }
  // The signer key fills bytes 0..257; a shorter plaintext would leave it partly undefined.
  if (certificateLength < kSignerCertificateMinSize) {
    *error = kErrorSignatureMalformed;
    goto done;
  }
  RsaPublicKeyFromBytes(&signerKey, certificate);
  // The key size comes from the certificate's plaintext, so it is bounded before the key is used.
  if (signerKey.bits > kRsaMaxBits) {
    *error = kErrorRsaRefused;
    goto done;
  }
  if (!RsaDecryptChunks(block + kSignatureFieldOffset, kSignatureFieldSize, signedDigest,
                        &signedLength, sizeof(signedDigest), &signerKey, error)) {
    goto done;
  }
  if (signedLength != kSignedDigestSize || digestLength > kSignedDigestTimeOffset) {
    *error = kErrorSignatureMalformed;
    goto done;
  }
  // Only digestLength bytes count: with MD5, bytes 0..15 are compared and 16..63 are ignored.
  for (size_t i = 0; i < digestLength; ++i) {
    if (signedDigest[i] != digest[i]) {
      *error = kErrorSignatureAltered;
      goto done;
    }
  }
  {
    // The name runs from byte 258 to its NUL or the end of the plaintext, at most 271 bytes.
    size_t n = 0;
    // A 270-byte plaintext without a NUL stops at n = 12, because 258 + 12 reaches its end.
    while (n < kSignerNameMax && kRsaPublicKeySize + n < certificateLength &&
           certificate[kRsaPublicKeySize + n] != 0) {
      ++n;
    }
    memcpy(info->signer, certificate + kRsaPublicKeySize, n);
    info->signer[n] = '\0';
    info->signedAtDos = LoadLe32(signedDigest + kSignedDigestTimeOffset);
  }
  // Reached only after every check has passed, so *info stays unwritten on failure.
  ok = 1;

done:
  SecureWipe(certificate, sizeof(certificate));
  SecureWipe(signedDigest, sizeof(signedDigest));
  SecureWipeObject(&signerKey);
  return ok;
}
