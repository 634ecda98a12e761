// Listing an archive over all its volumes, and the archive information built from the list.
//
// A file split over volumes appears once per volume, each part under the same name; the part
// that continues a file directly follows it (it is the first entry of the next volume). The list
// keeps the first part and adds the packed sizes of the later ones to it.
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/crypto_seams.h"
#include "archive/path_utils.h"

namespace {

uint32_t MethodCode(uint32_t method) {
  if (method == 0) return 0;
  if (method <= 3) return 27;
  if (method == 4) return 28;
  if (method == 5) return 29;
  return 21;
}

}  // namespace

void ArchiveReader::ListEntries(ItemList* include, ItemList* exclude, ItemList* entries) {
  if (!include || !entries) return;
  char savedPath[kPathSize];
  CopyText(savedPath, state.archivePath, kPathSize);
  uint64_t savedFirst = state.firstEntryOffset;
  // A later volume's main header changes these; the next operation must see the first's again.
  uint32_t savedVolumeIndex = state.volumeIndex;
  uint64_t savedStart = state.archiveStart;
  uint32_t savedMainSize = state.mainHeaderSize;
  uint32_t savedLast = state.lastVolume;
  uint32_t savedHasComment = state.hasComment;
  char lastListed[kPathSize] = "";
  char name[kPathSize];
  EntryInfo entry;
  InitEntryInfo(&entry, name);

  state.cursor = state.firstEntryOffset;
  state.archiveHandle = FileOpen(state.archivePath, "rb");
  if (state.archiveHandle == kInvalidFile) {
    state.errorCode = kErrorFileAccess;
  } else {
    for (;;) {
      while (ReadNextHeader(&entry)) {
        if (!entry.isEntry) continue;
        entry.methodCode = MethodCode(entry.method);
        if (strcmp(entry.name, lastListed) == 0) {
          // A continuation part: its bytes belong to the entry listed for the first part.
          if (entries->tail && strcmp(EntryAt(entries->tail)->name, entry.name) == 0)
            EntryAt(entries->tail)->info.packedSize += entry.packedSize;
          continue;
        }
        CopyText(lastListed, entry.name, kPathSize);
        if (MatchEntry(&entry, include, exclude) && !AddEntry(entries, &entry)) break;
      }
      ReleaseEntryComment(&entry);
      FileClose(state.archiveHandle);
      state.archiveHandle = kInvalidFile;

      // The flag promises a signature: a scan that ends without meeting its block is a failed
      // check, not an unsigned archive; whether the block was replaced by an end block, or cut
      // off with it (the file then ends where a header was due, which alone would be damage).
      bool cutAtBlock = state.errorCode == kErrorBadData && state.endBlockMissing;
      if (state.isSigned && !state.signatureSeen && (!state.errorCode || cutAtBlock)) {
        state.errorCode = kErrorSignatureMalformed;
      } else if (state.isSigned && !state.errorCode) {
        VerifySignature(&state, state.archivePath, state.signatureOffset);
        if (state.errorCode == kErrorSignatureAltered &&
            (state.options.IgnoreSignatureFailure || state.options.ContinueAfterErrors))
          state.errorCode = 0;
      }
      if (!state.multiVolume || state.lastVolume || state.errorCode) break;
      state.laterVolume = 1;
      if (!NextVolume(0)) break;
      if (!OpenVolume()) break;
    }
  }
  // Back to the first volume, so that the next operation starts where this one did.
  CopyText(state.archivePath, savedPath, kPathSize);
  state.firstEntryOffset = savedFirst;
  state.cursor = savedFirst;
  state.volumeIndex = savedVolumeIndex;
  state.archiveStart = savedStart;
  state.mainHeaderSize = savedMainSize;
  state.lastVolume = savedLast;
  state.hasComment = savedHasComment;
  state.laterVolume = 0;
}

void ArchiveReader::GetArchiveInfo(ItemList* include, ItemList* exclude, EntryFilterFn filter,
                                   ItemList* entries, ArchiveInfo* info) {
  state.entryFilter = filter;
  ListEntries(include, exclude, entries);
  if (!info) return;
  memset(info, 0, sizeof *info);
  uint32_t highestVersion = 0;
  uint32_t infoCode = kInfoCodeNoFiles;
  for (const ListNode* node = entries ? entries->head : nullptr; node; node = node->next) {
    const EntryInfo& e = EntryAt(node)->info;
    if (!e.isEntry || (e.attributes & kAttrDirectory)) continue;
    info->fileCount++;
    info->packedTotal += e.packedSize;
    info->unpackedTotal += e.unpackedSize;
    if (e.version > highestVersion) highestVersion = e.version;
    if (e.commentLength != 0 || e.commentText) info->comments |= 2;
    if (e.cipherKind == kCipherEntry) info->encrypted = 1;
    infoCode = e.infoCode;
  }
  if (highestVersion) {
    info->versionMajor = (int32_t)(highestVersion / 10);
    info->versionMinor = (int32_t)(highestVersion % 10);
  } else {
    info->versionMajor = 1;
    info->versionMinor = 1;
  }
  info->dictionaryKiB = state.dictionaryKiB;
  if (state.hasComment || state.archiveComment) info->comments |= 1;
  info->recoveryValue = state.recoverySeen ? state.recoveryValue : 0;
  info->solid = state.solid;
  info->infoCode = infoCode;
  // The sizes are the archive's word: a packed total whose product with 100 would overflow (an
  // entry that declares more data than any file holds) is divided first.
  uint64_t packed = info->packedTotal, unpacked = info->unpackedTotal;
  info->ratio = !unpacked ? 0
                : packed <= (uint64_t)INT64_MAX / 100
                    ? (int32_t)((int64_t)packed * 100 / (int64_t)unpacked)
                    : (int32_t)(packed / unpacked * 100);
  info->signature = state.signature;
  info->headersEncrypted = state.headersEncrypted;
  info->multiVolume = state.multiVolume;
}
