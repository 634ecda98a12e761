/*
 * Keys Blowfish from a password digest and runs header bytes through it in place, in whole 8-byte
 * blocks.
 */
#include "crypto/header_cipher.h"

#include <string.h>

#include "crypto/password_digest.h"
#include "crypto/wipe.h"

void DeriveHeaderKey(const uint8_t* password, size_t length, BlowfishContext* ctx) {
  SecureWipeObject(ctx);
  if (length > kHeaderPasswordMaxLength) length = kHeaderPasswordMaxLength;
  uint8_t scratch[kHeaderPasswordMaxLength] = {0};
  // With length 0 the password may be null, which memcpy does not allow.
  if (length != 0) memcpy(scratch, password, length);
  uint8_t key[kPasswordDigestSize];
  PasswordDigest(scratch, length, key);
  SecureWipe(scratch, sizeof(scratch));
  BlowfishSetKey(ctx, key, sizeof(key));
  SecureWipe(key, sizeof(key));
}

void DecryptHeaderData(uint8_t* buffer, size_t length, const BlowfishContext* ctx) {
  // Length 9 gives (9 + 7) / 8 = 2 blocks, so 16 bytes are rewritten.
  BlowfishDecryptBlocksLe(ctx, buffer, (length + kBlowfishBlockSize - 1) / kBlowfishBlockSize);
}

void EncryptHeaderData(uint8_t* buffer, size_t length, const BlowfishContext* ctx) {
  BlowfishEncryptBlocksLe(ctx, buffer, (length + kBlowfishBlockSize - 1) / kBlowfishBlockSize);
}
