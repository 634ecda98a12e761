// The extraction loop: every volume, every entry, into files and folders under the target folder
// (or only decoded and checked, when testing).
//
// Per entry: match the masks (a solid archive decodes unselected entries too, without output, so
// that the following ones decode), build the output path, report the start, ask before replacing
// an existing file, create folders and the file, set up the key of an encrypted entry, decode,
// check the CRC, report the end, set time and attributes. A split file keeps its output file
// open from one volume's entry to the next. A wrong password (a failed check of an encrypted
// entry in a single-volume archive) deletes the partial file and asks again.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "archive/archive_reader.h"
#include "archive/extraction_run.h"
#include "archive/file_utils.h"
#include "archive/path_utils.h"
#include "archive/safe_names.h"

namespace {

constexpr uint32_t kStoredCopySize = 65536;

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (CharUpper1252(*a) != CharUpper1252(*b)) return false;
  return *a == *b;
}

// The target folder followed by the stored name, as the options ask.
void BuildOutputPath(ArchiveState& s, const char* stored, char* out) {
  char rel[kPathSize];
  CopyText(rel, stored, sizeof rel);
  for (char* c = rel; *c; c++)
    if (*c == '/') *c = '\\';
  if (s.options.KeepPaths == 0) {
    char name[kPathSize];
    FileNamePart(rel, name);
    CopyText(rel, name, sizeof rel);
  } else if (rel[0] == '\\') {
    memmove(rel, rel + 1, strlen(rel));
  }
  CopyText(out, s.targetDir, kPathSize);
  size_t baseLength = strlen(s.basePath);
  if (baseLength == 0 || strlen(rel) < baseLength) {
    AddTrailingBackslash(out);
  } else if (s.options.KeepPaths == 1 && strncmp(rel, s.basePath, baseLength) == 0) {
    const char* rest = rel + baseLength;
    if (*rest) rest++;  // the separator after the base path
    memmove(rel, rest, strlen(rest) + 1);
  }
  s.namesChanged += MakeNameSafe(rel, sizeof rel, kWindowsNameRules);
  AppendText(out, rel, kPathSize);
}

// The find record that describes an entry to AskOverwrite.
void DescribeEntry(const EntryInfo& e, FindRecord* r) {
  memset(r, 0, sizeof *r);
  r->attributes = e.attributes;
  uint64_t local = 0, utc = 0;
  if (DosDateTimeToFileTime((uint16_t)(e.dosDateTime >> 16), (uint16_t)e.dosDateTime, &local))
    LocalFileTimeToUtc(local, &utc);
  r->creationTime = r->accessTime = r->writeTime = utc;
  r->size = (uint32_t)e.unpackedSize;
  CopyText(r->name, e.name, sizeof r->name);
}

enum OverwriteAnswer { kWrite, kSkip, kCancel };

OverwriteAnswer CheckOverwrite(ArchiveState& s, const EntryInfo& e, char* outPath) {
  FindRecord existing;
  if (!FindFirst(outPath, &existing)) return kWrite;
  const UiSlot<AskOverwriteFn>& ask = s.callbacks.AskOverwrite;
  int answer = kOverwriteReplace;
  if (ask.fn && !s.options.OverwriteWithoutAsking && !(e.attributes & kAttrDirectory)) {
    FindRecord archived;
    DescribeEntry(e, &archived);
    answer = ask.fn(ask.user, &existing, &archived);
  }
  if (answer == kOverwriteReplace) ResetAttributes(outPath);
  if (answer == kOverwriteOtherPath) {
    existing.name[sizeof existing.name - 1] = 0;
    CopyText(outPath, existing.name, kPathSize);
  }
  if (answer == kOverwriteSkip) return kSkip;
  if (answer == kOverwriteCancel) return kCancel;
  return kWrite;
}

// Progress of the entry record's bytes done: 1 to go on, 0 after a cancel.
int ReportProgress(ArchiveState& s, ExtractionRun& run) {
  if (!s.callbacks.OnProgress.fn) return 1;
  return run.ReportProgress(ProgressPercent(s.entry), s.entry.lastStepBytes);
}

// Method 0: the packed bytes are the file. The copy ends when the packed bytes are used up,
// when the data ends early in the file (no endless loop: the entry then fails its length
// check), or when an error is set.
void StoredCopy(ArchiveState& s, ExtractionRun& run) {
  if (!s.storedCopyBuffer) {
    s.storedCopyBuffer = static_cast<uint8_t*>(malloc(kStoredCopySize));
    if (!s.storedCopyBuffer) {
      s.errorCode = kErrorMemory;
      return;
    }
  }
  uint64_t remaining = s.entry.unpackedSize;
  // An entry that goes on in the next volume reads on even when this volume's bytes are used up
  // exactly at a buffer boundary: ReadPacked then makes the switch.
  while ((s.entry.packedLeft > 0 || s.entryContinues) && !s.errorCode) {
    int32_t got = run.ReadPacked(s.storedCopyBuffer, kStoredCopySize);
    if (got < 0) return;
    if (got == 0) {
      if (s.entry.packedLeft > 0 || s.entryContinues) s.errorCode = kErrorBadData;  // cut short
      return;
    }
    uint32_t n = (uint64_t)got < remaining ? (uint32_t)got : (uint32_t)remaining;
    s.entry.bytesDone += n;
    s.entry.lastStepBytes = n;
    remaining -= n;
    if (!ReportProgress(s, run)) return;
    if (n && !run.WriteOutput(s.storedCopyBuffer, n)) return;
  }
}

// Errors that say the entry's data is wrong (rather than that the system failed: a full disk, a
// file that cannot be read, memory, a cancel).
bool IsDataError(uint32_t code) {
  return code == kErrorCrc || code == kErrorBadData || code == kErrorEncryptedCrc;
}

void DecodeEntry(ArchiveState& s, ExtractionRun& run, const EntryInfo& e) {
  memset(&s.entry, 0, sizeof s.entry);
  s.entry.packedLeft = (int64_t)e.packedSize;
  s.entry.unpackedSize = s.entry.bytesLeft = e.unpackedSize;
  s.entry.e8FileSize = (uint32_t)e.unpackedSize;
  s.entry.dataCrc = 0xFFFFFFFFu;
  s.expectedDataCrc = e.dataCrc;
  if (e.method == 0) {
    StoredCopy(s, run);
  } else if (e.method == 5) {
    run.sample.DecodeEntry();
  } else {
    uint32_t code = (e.flags & FHF_DICT_MASK) >> 8;
    uint32_t dictionary = code <= 7 ? 1u << (code + 15) : 0;
    run.lz.DecodeEntry(e.filterHeaderPresent, e.flags & FHF_SOLID, dictionary);
  }
  if (s.entryContinues) return;
  // An entry must produce exactly the size its header declares: a stored entry whose data ends
  // before that size, or a decoder that stops short, is damaged even when the CRC of what came
  // out matches.
  if (!s.errorCode && s.entry.bytesOut != s.entry.unpackedSize) s.errorCode = kErrorBadData;
  if (s.entry.dataCrc != s.expectedDataCrc && !s.errorCode) s.errorCode = kErrorCrc;
  // Of an encrypted entry, damaged data is what a wrong password gives.
  if (e.cipherKind != kCipherNone && IsDataError(s.errorCode)) s.errorCode = kErrorEncryptedCrc;
}

void CloseOutput(ArchiveState& s) {
  if (s.outputHandle != kInvalidFile) FileClose(s.outputHandle);
  s.outputHandle = kInvalidFile;
}

void CloseArchiveFile(ArchiveState& s) {
  if (s.archiveHandle != kInvalidFile) FileClose(s.archiveHandle);
  s.archiveHandle = kInvalidFile;
}

void ExtractionLoop(ArchiveReader& reader, ExtractionRun& run, ItemList* include,
                    ItemList* exclude) {
  ArchiveState& s = reader.state;
  s.includeMasks = include;
  s.excludeMasks = exclude;
  s.lastCountedName[0] = 0;
  int askAgain = 0;
  char outPath[kPathSize];
  char doneName[kPathSize];
  bool stop = false;
  while (!stop) {
    // Volume start.
    CloseArchiveFile(s);
    s.archiveHandle = FileOpen(s.archivePath, "rb");
    if (s.archiveHandle == kInvalidFile) break;
    uint64_t start = 0;
    uint32_t size = 0;
    if (!reader.FindArchiveStart(s.archiveHandle, &start, &size)) break;
    s.archiveStart = start;
    s.mainHeaderSize = size;
    s.firstEntryOffset = s.cursor = start + size;
    reader.AnnounceTotal(include, exclude);
    s.cursor = s.firstEntryOffset;

    char name[kPathSize];
    EntryInfo e;
    InitEntryInfo(&e, name);
    while (!stop && reader.ReadNextHeader(&e)) {
      ReleaseEntryComment(&e);
      if (!e.isEntry) continue;
      bool selected = reader.MatchEntry(&e, include, exclude) != 0;
      if (!selected && !s.solid) continue;
      BuildOutputPath(s, e.name, outPath);
      if (!s.testMode && EqualNoCase(outPath, s.archivePath)) {
        s.errorCode = kErrorOverwritesArchive;
        stop = true;
        break;
      }
      char startName[kPathSize + 1];
      startName[0] = '\\';
      CopyText(startName + 1, e.name, kPathSize);
      if (CallOnFileStart(s.callbacks, startName, outPath) != 1) {
        s.errorCode = kErrorCancelled;
        stop = true;
        break;
      }
      bool isDirectory = e.type == kBlockDir;
      for (;;) {  // once per attempt: a wrong password starts the entry again
        FileSeek(s.archiveHandle, (int64_t)(e.headerOffset + e.headerSize), 0);
        s.skipOutput = 1;
        if (selected && !s.testMode) {
          OverwriteAnswer answer = isDirectory ? kWrite : CheckOverwrite(s, e, outPath);
          if (answer == kCancel) {
            s.errorCode = kErrorCancelled;
            stop = true;
            break;
          }
          s.skipOutput = answer == kSkip;
        }
        if (isDirectory) {
          if (!s.skipOutput) {
            if (!CreateDirectoryFor(outPath)) s.errorCode = kErrorFileAccess;
            else FileSetAttributes(outPath, e.attributes & ~kAttrDirectory);
          }
          break;
        }
        bool created = !s.skipOutput && !s.entryContinues;
        if (created && !CreateOutputFile(&s.outputHandle, outPath)) {
          s.errorCode = kErrorFileAccess;
          break;
        }
        s.encryptionKind = e.cipherKind;
        if (e.cipherKind != kCipherNone) {
          int keyed = run.SetEntryKey(&e, askAgain);
          askAgain = 0;
          if (!keyed) {
            // Nobody to ask for the password: the entry cannot be decoded, and must not pass
            // for extracted. Cancelled or not, the file made for it holds nothing: it goes.
            if (!s.errorCode) s.errorCode = kErrorEncryptedCrc;
            if (created) {
              CloseOutput(s);
              FileDelete(outPath);
            }
            break;
          }
        }
        s.entryContinues = (e.flags & FHF_TO_NEXT_VOLUME) ? 1 : 0;
        DecodeEntry(s, run, e);
        // Damaged data is 9964 (a CRC mismatch included); a full disk, a failed read, memory or a
        // cancel keep their own codes, for plain and encrypted entries alike. Only damaged data
        // of an encrypted entry (9961) is taken for a wrong password.
        if (s.errorCode == kErrorCrc) s.errorCode = kErrorBadData;
        if (s.errorCode != kErrorEncryptedCrc || s.multiVolume) break;
        // Taken for a wrong password: drop what was written and ask again.
        askAgain = 1;
        s.errorCode = 0;
        s.entryContinues = 0;
        if (s.outputHandle != kInvalidFile) {
          CloseOutput(s);
          FileDelete(outPath);
        }
      }
      if (stop) break;
      if (isDirectory && s.skipOutput) continue;
      CopyText(doneName, e.name, sizeof doneName);
      if (CallOnFileDone(s.callbacks, doneName, outPath, s.operationKind, e.unpackedSize,
                         e.packedSize, s.errorCode) != 1 &&
          !s.errorCode)
        s.errorCode = kErrorCancelled;
      if (s.options.ContinueAfterErrors == 1 && s.errorCode != kErrorCancelled) s.errorCode = 0;
      if (s.errorCode) break;
      if (isDirectory || s.skipOutput || s.entryContinues) continue;
      SetTimeFromDos(s.outputHandle, (uint16_t)(e.dosDateTime >> 16), (uint16_t)e.dosDateTime);
      CloseOutput(s);
      uint32_t attributes = e.attributes;
      if (s.options.ClearArchiveBit == 1) attributes &= ~kAttrArchive;
      FileSetAttributes(outPath, attributes);
    }
    ReleaseEntryComment(&e);
    // Volume end.
    if (stop || s.errorCode || !s.multiVolume || s.lastVolume) break;
    s.laterVolume = 1;
    if (!reader.NextVolume(1)) break;
  }
  CloseOutput(s);
  CloseArchiveFile(s);
}

}  // namespace

// The run is placed in memory of its own: no operator new, whose failure path would pull the
// exception machinery of the C++ library into the stub.
static ExtractionRun* CreateRun(ArchiveReader* reader) {
  void* memory = malloc(sizeof(ExtractionRun));
  if (!memory) return nullptr;
  ExtractionRun* run = new (memory) ExtractionRun;
  if (run->Create(reader)) return run;
  run->~ExtractionRun();
  free(memory);
  return nullptr;
}

static void DestroyRun(ExtractionRun* run) {
  run->Destroy();
  run->~ExtractionRun();
  free(run);
}

void ArchiveReader::Extract(ItemList* include, ItemList* exclude, EntryFilterFn filter) {
  state.entryFilter = filter;
  ExtractionRun* run = CreateRun(this);
  if (!run) {
    state.errorCode = kErrorMemory;
    return;
  }
  state.operationKind = kDoneExtract;
  ExtractionLoop(*this, *run, include, exclude);
  DestroyRun(run);
}

void ArchiveReader::Test() {
  ExtractionRun* run = CreateRun(this);
  if (!run) {
    state.errorCode = kErrorMemory;
    return;
  }
  ItemList* all = CreateList(0);
  if (!all || AddMask(all, "*.*")) {
    if (all) DestroyList(all);
    DestroyRun(run);
    state.errorCode = kErrorMemory;
    return;
  }
  state.operationKind = kDoneTest;
  state.skipOutput = 1;
  state.testMode = 1;
  ExtractionLoop(*this, *run, all, nullptr);
  DestroyList(all);
  DestroyRun(run);
}
