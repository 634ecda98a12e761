// Where the cryptography meets the reader: the header cipher of archives with encrypted
// headers, and the signature check that the listing starts. crypto_seams.cpp holds stand-ins
// until the real implementations land; each is replaced as a whole (same signature).
#pragma once

#include <stdint.h>

struct ArchiveState;

// Obtains the header password when none is held or askAgain is set (AskHeaderPassword; a
// cancel is error 2926), then deciphers length bytes of buffer in place. 1, or 0 with the error
// code set.
int DecryptHeader(ArchiveState* state, uint8_t* buffer, uint32_t length, int askAgain);

// The signature verifier that OpenArchive creates and CloseArchive destroys. 1 on success
// (creating none is a success), 0 when memory runs out.
int CreateSignatureVerifier(ArchiveState* state);
void DestroySignatureVerifier(ArchiveState* state);

// Verifies the signature block at blockOffset of the file at path: 1 and state->signature
// filled when valid, else 0 with the error code set (9008, 9009, ...).
int VerifySignature(ArchiveState* state, const char* path, uint64_t blockOffset);
