// The key of both archive ciphers is the MD5 digest of a password: the bytes of the password
// text in the ANSI code page, without its terminator, with no salt, no case folding and nothing
// of the archive mixed in.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kPasswordDigestSize = 16;
// Longer passwords are cut to this many bytes before hashing.
constexpr size_t kPasswordDigestMaxLength = 276;

void PasswordDigest(const uint8_t* password, size_t length, uint8_t digest[kPasswordDigestSize]);
