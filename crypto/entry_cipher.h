// Encrypted entry data: AES-128 in ECB mode, key = PasswordDigest of the entry password. The
// packed data of an encrypted entry is a whole number of 16-byte units counted from its first
// packed byte; each unit is enciphered by itself, with no initialisation vector and no chaining,
// so any run of whole units can be processed on its own (across buffer refills and volumes).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "crypto/aes.h"

// Zero-fills ctx, derives the key from the password and expands it for decryption. Returns 1,
// or 0 when the key expansion refuses its lengths (it cannot with the lengths used here).
int DeriveEntryKey(const uint8_t* password, size_t length, RijndaelContext* ctx);
// The same key expanded for encryption, for the archive writer.
int DeriveEntryEncryptionKey(const uint8_t* password, size_t length, RijndaelContext* ctx);

// Decrypts (length + 15) / 16 units in place from the start of buffer, so the buffer must hold
// length rounded up to a multiple of 16. Length 0 does nothing; a context not keyed for
// decryption leaves the buffer unchanged.
void DecryptEntryData(uint8_t* buffer, size_t length, const RijndaelContext* ctx);
// The inverse, with a context from DeriveEntryEncryptionKey; the same rounding rule applies.
void EncryptEntryData(uint8_t* buffer, size_t length, const RijndaelContext* ctx);
