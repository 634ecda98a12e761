// Where the cryptography meets the reader: the header cipher of archives with encrypted
// headers (header_decryption.cpp) and the signature check that the listing starts
// (signature_check.cpp). The ciphers, hashes and RSA themselves live in crypto/, which knows
// nothing of the reader; these functions bring in the archive state, the files and the callbacks.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

struct ArchiveState;

// Obtains the header password when none is held or askAgain is set (AskHeaderPassword; a
// cancel, or nobody to ask, is error 2926), then deciphers length bytes of buffer in place
// (length rounded up to whole 8-byte blocks, so the buffer must hold that many). 1, or 0 with
// the error code set.
int DecryptHeader(ArchiveState* state, uint8_t* buffer, uint32_t length, int askAgain);

// Reads the signature block at the current position of h into block (the 520 plain bytes) and
// checks its CRC, type, format byte, size and digest kind. scratch holds at least 4096 bytes
// (the longest stored block of an archive with encrypted headers). 1, or 0 with the error code
// set: 9009 a short read or a wrong CRC, 9008 a malformed block or stored length.
int ReadSignatureBlock(ArchiveState* state, FileHandle h, uint8_t* scratch, uint8_t block[520]);

// Verifies the signature block at blockOffset of the file at path: hashes the bytes in front
// of it, opens the certificate with the built-in root key and the signature with the signer's
// key, and compares. 1 with state->signature filled, else 0 with the error code set (5, 8,
// 2926, 9008, 9009, 9032, 9034). The entry record is left as it was found.
int VerifySignature(ArchiveState* state, const char* path, uint64_t blockOffset);
