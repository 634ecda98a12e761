// Stand-ins for the header cipher and the signature check, so that the reader is complete
// without them. Archives with encrypted headers end with 9500 (no cipher available); a signed
// archive is listed, but its signature stays unverified (SignatureInfo.valid = 0) and no error
// is reported for it.
#include "archive/crypto_seams.h"

#include "archive/archive_reader.h"
#include "archive/result_codes.h"


int DecryptHeader(ArchiveState* state, uint8_t*, uint32_t, int) {
  state->errorCode = kErrorUnsupportedCipher;
  return 0;
}

int CreateSignatureVerifier(ArchiveState* state) {
  state->verifier = nullptr;
  return 1;
}

void DestroySignatureVerifier(ArchiveState* state) { state->verifier = nullptr; }

int VerifySignature(ArchiveState* state, const char*, uint64_t) {
  state->signature.valid = 0;
  return 0;
}
