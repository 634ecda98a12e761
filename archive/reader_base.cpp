// The base of the reader: the state, the operation table and its default operations.
#include <stdlib.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/crypto_seams.h"
#include "crypto/wipe.h"

// The wipe releases nothing, so a caller that owns handles or buffers must free them first, as
// Close does. The handles are set after it because Close compares them with kInvalidFile, which
// the wipe alone would not leave there.
void ClearArchiveState(ArchiveState* state) {
  SecureWipeObject(state);
  state->archiveHandle = kInvalidFile;
  state->outputHandle = kInvalidFile;
}

void InitEntryInfo(EntryInfo* entry, char* nameBuffer, uint32_t capacity) {
  memset(entry, 0, sizeof *entry);
  entry->name = nameBuffer;
  entry->nameCapacity = capacity;
  if (nameBuffer) nameBuffer[0] = 0;
}

void ReleaseEntryComment(EntryInfo* entry) {
  free(entry->commentText);
  // Resetting the pointer makes a second release harmless, since free accepts null.
  entry->commentText = nullptr;
  entry->commentLength = 0;
}

ArchiveReaderBase::ArchiveReaderBase() { ClearArchiveState(&state); }

ArchiveReaderBase::~ArchiveReaderBase() { ArchiveReaderBase::Close(); }

void ArchiveReaderBase::Reset() { ArchiveReaderBase::Close(); }

// The buffer is allocated once and kept until Close. An error recorded earlier is not cleared here
// and is returned again.
uint32_t ArchiveReaderBase::Open(const char*) {
  if (!state.headerBuffer) {
    state.headerBuffer = (uint8_t*)malloc(kHeaderBufferSize);
    if (!state.headerBuffer) state.errorCode = kErrorMemory;
  }
  return state.errorCode;
}

// Releases everything the state owns and clears it, passwords included.
void ArchiveReaderBase::Close() {
  if (state.archiveHandle != kInvalidFile) FileClose(state.archiveHandle);
  if (state.outputHandle != kInvalidFile) FileClose(state.outputHandle);
  free(state.archiveComment);
  free(state.headerBuffer);
  free(state.storedCopyBuffer);
  ClearArchiveState(&state);
}

void ArchiveReaderBase::SetOptions(uint32_t kind, const void* record) {
  if (!record || kind == 0) return;
  // The kind is tested first, so the record is read as ExtractOptions only when it claims to be
  // one. A refused record leaves the previous options in place.
  if (kind != kOptionsExtract || ((const ExtractOptions*)record)->size != sizeof(ExtractOptions)) {
    state.errorCode = kErrorBadOption;
    return;
  }
  memcpy(&state.options, record, sizeof(ExtractOptions));
}

void ArchiveReaderBase::GetArchiveInfo(ItemList*, ItemList*, EntryFilterFn, ItemList*,
                                       ArchiveInfo*) {
  Unsupported();
}
void ArchiveReaderBase::Operation6(uint32_t, uint32_t) { Unsupported(); }
void ArchiveReaderBase::Extract(ItemList*, ItemList*, EntryFilterFn) { Unsupported(); }
void ArchiveReaderBase::Test() { Unsupported(); }
void ArchiveReaderBase::Operation9() { Unsupported(); }
void ArchiveReaderBase::Operation10() { Unsupported(); }
void ArchiveReaderBase::Operation11() { Unsupported(); }
void ArchiveReaderBase::Operation12() { Unsupported(); }
void ArchiveReaderBase::Operation13() { Unsupported(); }
void ArchiveReaderBase::Operation14() { Unsupported(); }
void ArchiveReaderBase::Operation15() { Unsupported(); }
void ArchiveReaderBase::Operation16() { Unsupported(); }
void ArchiveReaderBase::Operation17() { Unsupported(); }
void ArchiveReaderBase::Operation18() { Unsupported(); }
void ArchiveReaderBase::Operation19() { Unsupported(); }
// Unlike the operations above, this default reports no error, so callers must expect null.
const void* ArchiveReaderBase::OperationLog() { return nullptr; }

void ArchiveReaderBase::SetCallbacks(const UiCallbacks* table) {
  // A null table keeps the callbacks already set.
  if (table) memcpy(&state.callbacks, table, sizeof(UiCallbacks));
}
