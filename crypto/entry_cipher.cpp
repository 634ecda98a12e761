/*
 * Turns a password into an AES-128 key schedule and runs whole blocks of a buffer through it in
 * place. The two derive functions differ only in the direction they pass on, and the mark in the
 * context decides which data function will act on it.
 */
#include "crypto/entry_cipher.h"

#include "crypto/password_digest.h"
#include "crypto/wipe.h"

namespace {

int DeriveKey(const uint8_t* password, size_t length, RijndaelContext* ctx, int forDecryption) {
  SecureWipeObject(ctx);
  uint8_t digest[kPasswordDigestSize];
  PasswordDigest(password, length, digest);
  int ok = RijndaelSetKey(ctx, digest, sizeof(digest), kAesBlockSize, forDecryption);
  SecureWipe(digest, sizeof(digest));
  return ok;
}

}  // namespace

int DeriveEntryKey(const uint8_t* password, size_t length, RijndaelContext* ctx) {
  return DeriveKey(password, length, ctx, 1);
}

int DeriveEntryEncryptionKey(const uint8_t* password, size_t length, RijndaelContext* ctx) {
  return DeriveKey(password, length, ctx, 0);
}

void DecryptEntryData(uint8_t* buffer, size_t length, const RijndaelContext* ctx) {
  // A zero-filled context, as a refused key leaves it, has rounds 0 and stops here.
  if (length == 0 || ctx->rounds == 0 || !(ctx->blockLengthAndDirection & kRijndaelDecryptMark))
    return;
  // Length 17 gives (17 + 15) / 16 = 2 units, so 32 bytes are rewritten.
  const size_t units = (length + kAesBlockSize - 1) / kAesBlockSize;
  AesDecryptBlocks(ctx, buffer, buffer, units);
}

void EncryptEntryData(uint8_t* buffer, size_t length, const RijndaelContext* ctx) {
  if (length == 0 || ctx->rounds == 0 || (ctx->blockLengthAndDirection & kRijndaelDecryptMark))
    return;
  const size_t units = (length + kAesBlockSize - 1) / kAesBlockSize;
  AesEncryptBlocks(ctx, buffer, buffer, units);
}
