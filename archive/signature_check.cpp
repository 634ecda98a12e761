// Checking the signature of a signed archive, once the listing has met its signature block.
//
// The signature covers every byte of the file in front of the block's first stored byte (its
// length word, when headers are encrypted): whatever precedes the archive (a self-extractor's
// program and payload), the main header, every block and all entry data. The file is hashed
// through a handle of its own in 64 KiB reads, with a progress step after each so that the user
// can cancel; the reader's own position and the entry record are left as they were found.
#include <stdlib.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/crypto_seams.h"
#include "archive/root_key.h"
#include "codec/lz_decoder.h"
#include "common/result_codes.h"
#include "crypto/signature.h"
#include "crypto/wipe.h"

namespace {

constexpr uint32_t kHashReadSize = 65536;

}  // namespace

int ReadSignatureBlock(ArchiveState* state, FileHandle h, uint8_t* scratch,
                       uint8_t block[kSignatureBlockSize]) {
  int error = 0;
  if (state->headersEncrypted) {
    uint8_t lengthBytes[2];
    if (FileRead(lengthBytes, 2, h) != 2) {
      state->errorCode = kErrorSignatureAltered;
      return 0;
    }
    uint32_t stored = LoadLe16(lengthBytes);
    if (!CheckSignatureStoredLength(stored, &error)) {
      state->errorCode = (uint32_t)error;
      return 0;
    }
    if (FileRead(scratch, stored, h) != (int32_t)stored) {
      state->errorCode = kErrorSignatureAltered;
      return 0;
    }
    // No prompt here: the password is the one that the header scan used.
    DecryptSignatureBlock(scratch, stored, (const uint8_t*)state->headerPassword,
                          strlen(state->headerPassword));
  } else if (FileRead(scratch, kSignatureBlockSize, h) != (int32_t)kSignatureBlockSize) {
    state->errorCode = kErrorSignatureAltered;
    return 0;
  }
  memcpy(block, scratch, kSignatureBlockSize);
  if (HeaderCheckValue(block, kSignatureBlockSize) != LoadLe16(block + kOffHeaderCrc)) {
    state->errorCode = kErrorSignatureAltered;
    return 0;
  }
  if (!CheckSignatureBlock(block, &error)) {
    state->errorCode = (uint32_t)error;
    return 0;
  }
  return 1;
}

int VerifySignature(ArchiveState* state, const char* path, uint64_t blockOffset) {
  state->signature.valid = 0;
  uint8_t* buffer = (uint8_t*)malloc(kHashReadSize);
  if (!buffer) {
    state->errorCode = kErrorMemory;
    return 0;
  }
  EntryRecord saved = state->entry;
  FileHandle h = FileOpen(path, "rb");
  uint8_t block[kSignatureBlockSize];
  uint8_t digest[kSha512DigestSize];
  size_t digestLength = 0;
  int ok = 0;
  if (h == kInvalidFile) {
    state->errorCode = kErrorFileAccess;
  } else if (FileSeek(h, (int64_t)blockOffset, kSeekFromStart) < 0) {
    state->errorCode = kErrorFileAccess;
    FileClose(h);
  } else if (!ReadSignatureBlock(state, h, buffer, block)) {
    FileClose(h);
  } else {
    CallOnTotal(state->callbacks, blockOffset, kTotalSignature);
    SignatureDigest hash;
    SignatureDigestInit(&hash, SignatureDigestKindOf(block));  // the kind is checked above
    state->entry.bytesDone = 0;
    state->entry.unpackedSize = blockOffset;
    uint64_t left = blockOffset;
    if (FileSeek(h, 0, kSeekFromStart) < 0) state->errorCode = kErrorFileAccess;
    while (left && !state->errorCode) {
      uint32_t n = left < kHashReadSize ? (uint32_t)left : kHashReadSize;
      int32_t got = FileRead(buffer, n, h);
      if (got < 0) {
        state->errorCode = kErrorFileAccess;
        break;
      }
      if (got == 0) break;  // the file ends early: the digest cannot match
      SignatureDigestUpdate(&hash, buffer, (size_t)got);
      state->entry.bytesDone += (uint32_t)got;
      state->entry.lastStepBytes = (uint32_t)got;
      if (state->callbacks.OnProgress.fn &&
          CallOnProgress(state->callbacks, ProgressPercent(state->entry), (uint32_t)got) != 1)
        state->errorCode = kErrorCancelled;
      left -= (uint32_t)got;
    }
    FileClose(h);
    digestLength = SignatureDigestFinal(&hash, digest);
    if (!state->errorCode) {
      RsaPublicKey root;
      RsaPublicKeyFromBytes(&root, kRootKeyBytes);
      SignerInfo info;
      int error = 0;
      if (!CheckSignature(block, digest, digestLength, &root, &info, &error)) {
        state->errorCode = (uint32_t)error;
      } else {
        uint64_t local = 0, utc = 0;
        DosDateTimeToFileTime((uint16_t)(info.signedAtDos >> 16), (uint16_t)info.signedAtDos,
                              &local);
        LocalFileTimeToUtc(local, &utc);
        memcpy(state->signature.signer, info.signer, sizeof info.signer);
        state->signature.signedAt = utc;
        state->signature.valid = 1;
        ok = 1;
      }
    }
  }
  state->entry = saved;
  free(buffer);
  return ok;
}
