/*
 * Cuts the password to the length limit and hashes it with MD5 in one call.
 */
#include "crypto/password_digest.h"

#include "crypto/md5.h"

void PasswordDigest(const uint8_t* password, size_t length, uint8_t digest[kPasswordDigestSize]) {
  if (length > kPasswordDigestMaxLength) length = kPasswordDigestMaxLength;
  Md5(password, length, digest);  // Md5Final wipes its context
}
