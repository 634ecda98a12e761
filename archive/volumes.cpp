// Volumes of a multi-volume archive.
//
// The first volume keeps its own name (setup.exe, data.orx); the volume after k switches is named
// by replacing the extension with k in three digits: setup.001, setup.002, ..., setup.099,
// setup.100 (beyond that the number simply grows: setup.1000).
#include <stdio.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/file_utils.h"
#include "archive/path_utils.h"

void VolumeExtension(uint32_t index, char* out, uint32_t size) {
  FormatText(out, (int)size, ".%03u", (unsigned)index);
}

int ArchiveReader::NextVolume(int ask) {
  if (state.errorCode) return 0;
  state.volumeIndex++;
  char extension[16];
  VolumeExtension(state.volumeIndex, extension, sizeof extension);
  char fileName[kPathSize], directory[kPathSize], candidate[kPathSize];
  FileNamePart(state.archivePath, fileName);
  ReplaceExtension(fileName, extension);
  DirectoryPart(state.archivePath, directory);
  CopyText(candidate, directory, kPathSize);
  AppendText(candidate, fileName, kPathSize);
  if (FileExists(candidate)) {
    CopyText(state.archivePath, candidate, kPathSize);
    return 1;
  }
  if (!ask) return 0;
  const UiSlot<AskNextVolumeFn>& slot = state.callbacks.AskNextVolume;
  if (!slot.fn) {
    state.errorCode = kErrorVolumeMissing;
    return 0;
  }
  for (;;) {
    char buffer[kPathSize];
    CopyText(buffer, candidate, kPathSize);
    if (slot.fn(slot.user, buffer, 0, state.volumeIndex + 1, state.volumeIndex + 1) != 1) {
      state.errorCode = kErrorCancelled;
      return 0;
    }
    buffer[kPathSize - 1] = 0;  // whatever the callback left, the buffer stays a string
    AddTrailingBackslash(buffer);
    AppendText(buffer, fileName, kPathSize);
    if (FileExists(buffer)) {
      CopyText(state.archivePath, buffer, kPathSize);
      return 1;
    }
    CopyText(candidate, buffer, kPathSize);
  }
}

int ArchiveReader::OpenVolume() {
  if (state.archiveHandle != kInvalidFile) FileClose(state.archiveHandle);
  state.archiveHandle = FileOpen(state.archivePath, "rb");
  if (state.archiveHandle == kInvalidFile) {
    state.errorCode = kErrorFileAccess;
    return 0;
  }
  uint64_t start = 0;
  uint32_t size = 0;
  if (!FindArchiveStart(state.archiveHandle, &start, &size)) {
    FileClose(state.archiveHandle);
    state.archiveHandle = kInvalidFile;
    if (!state.errorCode) state.errorCode = kErrorNoArchive;
    return 0;
  }
  state.archiveStart = start;
  state.mainHeaderSize = size;
  state.firstEntryOffset = state.cursor = start + size;
  return 1;
}

int ArchiveReader::ContinueInNextVolume() {
  if (!NextVolume(1)) return 0;
  // The entry being read keeps its cipher: a volume's MHF_ENCRYPTED must not turn it into the
  // archive-wide kind 4 halfway through its data.
  uint32_t cipher = state.encryptionKind;
  if (!OpenVolume()) return 0;
  state.encryptionKind = cipher;
  AnnounceTotal(state.includeMasks, state.excludeMasks);
  state.cursor = state.firstEntryOffset;
  state.laterVolume = 1;
  char name[kPathSize];
  EntryInfo entry;
  InitEntryInfo(&entry, name);
  int read = ReadNextHeader(&entry);
  ReleaseEntryComment(&entry);
  if (!read) return 0;
  state.entryContinues = (entry.flags & FHF_TO_NEXT_VOLUME) ? 1 : 0;
  state.entry.packedLeft = (int64_t)entry.packedSize;
  state.expectedDataCrc = entry.dataCrc;
  return 1;
}

void ArchiveReader::AnnounceTotal(const ItemList* include, const ItemList* exclude) {
  if (!state.callbacks.OnTotal.fn) return;
  // The count is only an announcement: damage it meets is left for the extraction to find when
  // it gets there, so that every entry in front of the damage is still extracted.
  uint32_t savedError = state.errorCode;
  uint32_t savedLater = state.laterVolume;
  state.laterVolume = 1;
  uint64_t total = 0;
  char name[kPathSize];
  EntryInfo entry;
  InitEntryInfo(&entry, name);
  while (ReadNextHeader(&entry)) {
    ReleaseEntryComment(&entry);
    if (!entry.isEntry || strcmp(entry.name, state.lastCountedName) == 0) continue;
    CopyText(state.lastCountedName, entry.name, kPathSize);
    if (MatchEntry(&entry, include, exclude)) total += entry.unpackedSize;
  }
  ReleaseEntryComment(&entry);
  if (state.errorCode != kErrorCancelled) state.errorCode = savedError;
  state.endBlockMissing = 0;
  state.laterVolume = savedLater;
  uint32_t kind = state.multiVolume ? (state.testMode ? kTotalTestVolumes : kTotalExtractVolumes)
                                    : (state.testMode ? kTotalTest : kTotalExtract);
  CallOnTotal(state.callbacks, total, kind);
}
