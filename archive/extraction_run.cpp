#include "archive/extraction_run.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/crc32.h"
#include "archive/path_utils.h"
#include "crypto/entry_cipher.h"
#include "crypto/wipe.h"

int ExtractionRun::Create(ArchiveReader* reader) {
  reader_ = reader;
  state_ = &reader->state;
  memset(&cipher_, 0, sizeof cipher_);
  return decoders.Create(this, &state_->entry, this);
}

void ExtractionRun::Destroy() {
  decoders.Destroy();
  SecureWipe(&cipher_, sizeof cipher_);
}

int32_t ExtractionRun::ReadPacked(uint8_t* dst, uint32_t length) {
  EntryRecord& e = state_->entry;
  uint8_t* start = dst;
  uint32_t total = 0;
  while (length > 0) {
    // With 100 packed bytes left and 4096 wanted, chunk is 100; with none left it is 0 and no read
    // is made.
    uint32_t chunk = e.packedLeft <= 0 ? 0 : e.packedLeft < (int64_t)length ? (uint32_t)e.packedLeft
                                                                            : length;
    int32_t n = chunk ? FileRead(dst, chunk, state_->archiveHandle) : 0;
    if (n < 0) {  // the archive cannot be read: the entry stops here
      if (!state_->errorCode) state_->errorCode = kErrorFileAccess;
      return -1;
    }
    e.packedLeft -= n;
    dst += n;
    total += (uint32_t)n;
    length -= (uint32_t)n;
    // A short read leaves packedLeft above zero and ends the loop, so the volume changes only when
    // its share is used up exactly.
    if (!state_->entryContinues || e.packedLeft != 0) break;
    if (!reader_->ContinueInNextVolume()) {
      if (!state_->errorCode) state_->errorCode = kErrorVolumeMissing;
      return -1;
    }
  }
  // Deciphering waits until the loop ends: 10 bytes from one volume and 22 from the next go
  // through as one run of 32.
  if (state_->encryptionKind == kCipherEntry) DecryptEntryData(start, total, &cipher_);
  else if (state_->encryptionKind != kCipherNone) state_->errorCode = kErrorUnsupportedCipher;
  return (int32_t)total;
}

int ExtractionRun::SetEntryKey(const EntryInfo* entry, int askAgain) {
  if (entry->cipherKind != kCipherEntry) {
    state_->errorCode = kErrorUnsupportedCipher;
    return 0;
  }
  char fileName[kPathSize];
  FileNamePart(entry->name, fileName);
  if (!state_->entryPassword[0] || askAgain) {
    const UiSlot<AskPasswordFn>& ask = state_->callbacks.AskEntryPassword;
    if (!ask.fn) return 0;
    char previous[kPathSize];
    memcpy(previous, state_->entryPrompt, sizeof previous);
    memset(state_->entryPrompt, 0, sizeof state_->entryPrompt);
    int answered = ask.fn(ask.user, previous, state_->entryPrompt, fileName);
    SecureWipe(previous, sizeof previous);
    // The callback may fill the whole buffer, so the end is forced.
    state_->entryPrompt[kPathSize - 1] = 0;
    if (!answered) {
      state_->errorCode = kErrorCancelled;
      return 0;
    }
    // Reached only after an answer; a cancel leaves the held password unchanged.
    memcpy(state_->entryPassword, state_->entryPrompt, sizeof state_->entryPassword);
  }
  if (!DeriveEntryKey((const uint8_t*)state_->entryPassword, strlen(state_->entryPassword),
                      &cipher_)) {
    state_->errorCode = kErrorBadOption;
    return 0;
  }
  return 1;
}

int ExtractionRun::Muted() {
  if (--muted_ || !refusal_) return 1;
  state_->errorCode = refusal_;
  return 0;
}

int ExtractionRun::WriteOutput(const uint8_t* data, uint32_t n) {
  if (muted_) return Muted();
  state_->entry.dataCrc = Crc32Update(state_->entry.dataCrc, data, n);
  state_->entry.bytesOut += n;
  if (state_->skipOutput) return 1;
  if (FileWrite(data, n, state_->outputHandle) != (int32_t)n) {
    state_->errorCode = kErrorShortWrite;
    return 0;
  }
  return 1;
}

int ExtractionRun::CountOnly(const uint8_t* data, uint32_t n) {
  if (muted_) return Muted();
  state_->entry.dataCrc = Crc32Update(state_->entry.dataCrc, data, n);
  return 1;
}

int ExtractionRun::ReportProgress(uint32_t percent, uint32_t stepBytes) {
  if (muted_) return Muted();
  if (CallOnProgress(state_->callbacks, percent, stepBytes) == 1) return 1;
  state_->errorCode = kErrorCancelled;
  return 0;
}

uint32_t ExtractionRun::ErrorCode() { return state_->errorCode; }

void ExtractionRun::SetError(uint32_t code) { state_->errorCode = code; }
