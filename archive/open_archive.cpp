// Opening and closing an archive.
//
// OpenArchive finds the main header, reads up to the first file or directory entry (whose
// dictionary size the archive information reports) and closes the file again: every later
// operation opens the archive by its path.
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/crypto_seams.h"
#include "archive/file_utils.h"
#include "archive/path_utils.h"

ArchiveReader::~ArchiveReader() { CloseArchive(); }

void ArchiveReader::Reset() { ArchiveReaderBase::Reset(); }

uint32_t ArchiveReader::OpenArchive(const char* path) {
  if (ArchiveReaderBase::Open(path)) return state.errorCode;
  CopyText(state.archivePath, path, kPathSize);
  if (!FileExists(path)) {
    state.newArchive = 1;
    return 0;
  }
  if (!OpenVolume()) return state.errorCode;
  ReadFirstEntry();
  FileClose(state.archiveHandle);
  state.archiveHandle = kInvalidFile;
  return 0;
}

// Walks the blocks behind the main header up to the first file or directory entry.
int ArchiveReader::ReadFirstEntry() {
  char name[kPathSize];
  EntryInfo entry;
  InitEntryInfo(&entry, name);
  state.laterVolume = 1;
  state.cursor = state.archiveStart + state.mainHeaderSize;
  state.firstEntryOffset = state.cursor;
  int found = 0;
  while (ReadNextHeader(&entry)) {
    ReleaseEntryComment(&entry);
    if (entry.isEntry) {
      found = 1;
      break;
    }
  }
  ReleaseEntryComment(&entry);
  state.laterVolume = 0;
  if (found) {
    state.firstEntryOffset = entry.headerOffset;
    uint32_t d = DictionaryCode(entry.flags);
    state.dictionaryKiB = d <= 8 ? 32u << d : d;
  }
  return found;
}

void ArchiveReader::CloseArchive() { ArchiveReaderBase::Close(); }

void ArchiveReader::SetOptions(uint32_t kind, const void* record) {
  if (!record || kind == 0) return;
  ArchiveReaderBase::SetOptions(kind, record);
  if (kind != kOptionsExtract || ((const ExtractOptions*)record)->size != sizeof(ExtractOptions))
    return;
  AddTrailingBackslash(state.options.TargetDir);
  CopyText(state.targetDir, state.options.TargetDir, kPathSize);
  CopyText(state.basePath, state.options.BasePath, kPathSize);
}
