// Encrypted block headers (the archive directory): Blowfish in ECB mode with little-endian block
// halves, key = PasswordDigest of the header password. Every block header after the main header
// is stored as a u16 length L and L enciphered bytes, (L + 7) / 8 whole blocks; each header is
// deciphered by itself with a freshly derived key, nothing chains from one header to the next.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "crypto/blowfish.h"

// Longer passwords are cut to this many bytes (the size of the password buffers).
constexpr size_t kHeaderPasswordMaxLength = 272;

// Zero-fills ctx and keys it with the digest of the first length bytes of password (cut to 272).
// The same context serves both directions.
void DeriveHeaderKey(const uint8_t* password, size_t length, BlowfishContext* ctx);

// Decrypts (length + 7) / 8 blocks in place from the start of buffer, so the buffer must hold
// length rounded up to a multiple of 8. Length 0 does nothing.
void DecryptHeaderData(uint8_t* buffer, size_t length, const BlowfishContext* ctx);
// The inverse, for the archive writer; the same rounding rule applies.
void EncryptHeaderData(uint8_t* buffer, size_t length, const BlowfishContext* ctx);
