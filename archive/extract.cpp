// The extraction loop: every volume, every entry, into files and folders under the target folder
// (or only decoded and checked, when testing).
//
// Per entry: match the masks (a solid archive decodes unselected entries too, without output, so
// that the following ones decode), build the output path, report the start, ask before replacing
// an existing file, create folders and the file, set up the key of an encrypted entry, decode,
// check the CRC, report the end, set time, attributes and permissions (a folder's once the
// extraction ends, deferred_folders.h). A split file keeps its output file
// open from one volume's entry to the next. A file's data is written under a temporary name and
// takes the place of its final name only once it has passed its check (output_file.h), so a
// failure of any kind (damage, a wrong or missing password, a full disk, a cancel) leaves an
// existing file as it was and no partial file behind. A wrong password (a failed check of an
// encrypted entry in a single-volume archive) drops what was written and asks again.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "archive/archive_reader.h"
#include "archive/decode_pipeline.h"
#include "archive/deferred_folders.h"
#include "archive/extraction_run.h"
#include "archive/file_utils.h"
#include "archive/output_file.h"
#include "archive/path_utils.h"
#include "archive/safe_names.h"

namespace {

constexpr uint32_t kStoredCopySize = 65536;

// The target folder followed by the stored name, as the options ask, in out (kLongPathSize
// bytes), its name made safe for the system. 0 when it does not fit: such a path is never cut,
// which could make two entries one.
int BuildOutputPath(ArchiveState& s, const char* stored, char* out) {
  char rel[kLongPathSize];
  size_t n = strlen(stored);
  if (n >= sizeof rel) return 0;
  memcpy(rel, stored, n + 1);
  for (char* c = rel; *c; c++)
    if (*c == '/') *c = '\\';
  if (s.options.KeepPaths == 0) {
    const char* name = FileNamePointer(rel);
    memmove(rel, name, strlen(name) + 1);
  } else if (rel[0] == '\\') {
    memmove(rel, rel + 1, strlen(rel));
  }
  CopyText(out, s.targetDir, kLongPathSize);
  size_t baseLength = strlen(s.basePath);
  if (baseLength == 0 || strlen(rel) < baseLength) {
    AddTrailingBackslash(out);
  } else if (s.options.KeepPaths == 1 && strncmp(rel, s.basePath, baseLength) == 0) {
    const char* rest = rel + baseLength;
    if (*rest) rest++;  // the separator after the base path
    memmove(rel, rest, strlen(rest) + 1);
  }
  s.namesChanged += MakeNameSafe(rel, sizeof rel, kWindowsNameRules);
  size_t have = strlen(out), add = strlen(rel);
  if (have + add >= kLongPathSize) return 0;
  memcpy(out + have, rel, add + 1);
  return 1;
}

// How much of an output path is the target folder, made as the user gave it (links followed);
// every folder behind it is made by MakeFolderBelow, which never enters a link. A path the user
// chose instead (an overwrite answer) is all theirs up to its file name.
size_t TargetLength(const ArchiveState& s, const char* outPath) {
  size_t n = strlen(s.targetDir);
  if (strncmp(outPath, s.targetDir, n) == 0) return n;
  return (size_t)(FileNamePointer(outPath) - outPath);
}

// True when path (no trailing '\') is the target folder itself.
bool IsTargetFolder(const ArchiveState& s, const char* path) {
  size_t n = strlen(s.targetDir);
  if (n && s.targetDir[n - 1] == '\\') n--;
  return strlen(path) == n && strncmp(path, s.targetDir, n) == 0;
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
  // A read-only file in the way is made writable so that it can be replaced; a link is replaced
  // as it is (its target's attributes are not touched).
  if (answer == kOverwriteReplace && !(existing.attributes & kAttrReparsePoint))
    ResetAttributes(outPath);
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

void RunEntryDecoder(ArchiveState& s, ExtractionRun& run, const EntryInfo& e) {
  StartEntryRecord(&s.entry, e.packedSize, e.unpackedSize);
  s.expectedDataCrc = e.dataCrc;
  if (e.method == 0) StoredCopy(s, run);
  else if (!TakeDecodedEntry(run.pipeline, s, run, e))
    run.decoders.Decode(DecodeTask{0, e.packedSize, e.unpackedSize, e.method, e.flags,
                                   e.filterHeaderPresent});
  if (s.entryContinues) return;
  // An entry must produce exactly the size its header declares: a stored entry whose data ends
  // before that size, or a decoder that stops short, is damaged even when the CRC of what came
  // out matches.
  if (!s.errorCode && s.entry.bytesOut != s.entry.unpackedSize) s.errorCode = kErrorBadData;
  if (s.entry.dataCrc != s.expectedDataCrc && !s.errorCode) s.errorCode = kErrorCrc;
  // Of an encrypted entry, damaged data is what a wrong password gives.
  if (e.cipherKind != kCipherNone && IsDataError(s.errorCode)) s.errorCode = kErrorEncryptedCrc;
}

// Drops the file being written, if any: the final name keeps what it had.
void DiscardOutput(ArchiveState& s, OutputFile& output) {
  DiscardOutputFile(&output);
  s.outputHandle = kInvalidFile;
}

void CloseArchiveFile(ArchiveState& s) {
  if (s.archiveHandle != kInvalidFile) FileClose(s.archiveHandle);
  s.archiveHandle = kInvalidFile;
}

// What the extraction loop carries from entry to entry.
struct LoopState {
  ArchiveReader& reader;
  ExtractionRun& run;
  ItemList* include;
  ItemList* exclude;
  int askAgain;  // the last attempt was taken for a wrong password: the next key asks again
  char outPath[kLongPathSize];
  OutputFile output;
  DeferredFolders folders;
};

enum EntryOutcome { kNextEntry, kStopExtraction, kRetryEntry };

// A folder entry: made (unless skipped), with its time, attributes and permissions noted for the
// end of the run.
void MakeFolderEntry(LoopState& loop, const EntryInfo& e) {
  ArchiveState& s = loop.reader.state;
  char* outPath = loop.outPath;
  RemoveTrailingBackslash(outPath);
  // The target folder itself, which an entry names when --base takes its whole name, is the
  // user's and keeps what it has. Any other folder takes its time, attributes and permissions
  // once everything in it is written (without memory for the note it simply stays as made).
  int own = !IsTargetFolder(s, outPath);
  uint32_t attributes = e.attributes & ~kAttrDirectory;
  char offender[kLongPathSize];
  int made = MakeFolderBelow(outPath, TargetLength(s, outPath), own, attributes, offender);
  if (made == kFolderLinkMet) CallOnNotice(s.callbacks, kNoticeLinkInPath, offender);
  if (made != kFolderOk) s.errorCode = kErrorFileAccess;
  else if (own)
    DeferFolder(&loop.folders, outPath, TargetLength(s, outPath), e.dosDateTime, attributes,
                e.posixMode);
}

// One attempt at an entry's data: the overwrite question, the folder or the output file, the
// key, the decoding. kRetryEntry when the data failed its check as a wrong password gives it
// (what was written is dropped), kStopExtraction after a cancel, else kNextEntry.
EntryOutcome ExtractAttempt(LoopState& loop, const EntryInfo& e, bool selected, uint32_t refused) {
  ArchiveState& s = loop.reader.state;
  bool isDirectory = e.type == kBlockDir;
  FileSeek(s.archiveHandle, (int64_t)(e.headerOffset + e.headerSize), kSeekFromStart);
  s.skipOutput = 1;
  if (selected && !s.testMode && !refused) {
    OverwriteAnswer answer = isDirectory ? kWrite : CheckOverwrite(s, e, loop.outPath);
    if (answer == kCancel) {
      s.errorCode = kErrorCancelled;
      return kStopExtraction;
    }
    s.skipOutput = answer == kSkip;
  }
  if (isDirectory) {
    if (!s.skipOutput) MakeFolderEntry(loop, e);
    return kNextEntry;
  }
  OutputFile& output = loop.output;
  if (!s.skipOutput && !s.entryContinues) {
    char offender[kLongPathSize];
    int opened =
        OpenOutputFile(&output, loop.outPath, TargetLength(s, loop.outPath), offender);
    if (opened == kFolderLinkMet) CallOnNotice(s.callbacks, kNoticeLinkInPath, offender);
    if (opened != kFolderOk) {
      s.errorCode = kErrorFileAccess;
      return kNextEntry;
    }
    s.outputHandle = output.handle;
    output.mode = e.posixMode;  // a split file's permissions come with its first part
  }
  s.encryptionKind = e.cipherKind;
  if (e.cipherKind != kCipherNone) {
    int keyed = loop.run.SetEntryKey(&e, loop.askAgain);
    loop.askAgain = 0;
    if (!keyed) {
      // Nobody to ask for the password: the entry cannot be decoded, and must not pass for
      // extracted. Cancelled or not, the file in the way stays as it is.
      if (!s.errorCode) s.errorCode = kErrorEncryptedCrc;
      DiscardOutput(s, output);
      return kNextEntry;
    }
  }
  s.entryContinues = (e.flags & FHF_TO_NEXT_VOLUME) ? 1 : 0;
  RunEntryDecoder(s, loop.run, e);
  // Damaged data is 9964 (a CRC mismatch included); a full disk, a failed read, memory or a
  // cancel keep their own codes, for plain and encrypted entries alike. Only damaged data of an
  // encrypted entry (9961) is taken for a wrong password.
  if (s.errorCode == kErrorCrc) s.errorCode = kErrorBadData;
  if (s.errorCode != kErrorEncryptedCrc || s.multiVolume) return kNextEntry;
  // Taken for a wrong password: drop what was written and ask again.
  loop.askAgain = 1;
  s.errorCode = 0;
  s.entryContinues = 0;
  DiscardOutput(s, output);
  return kRetryEntry;
}

// One entry, from its header to its end report. kStopExtraction when the run ends here (a cancel,
// an entry that would replace the archive, an error that is not passed over), else kNextEntry.
EntryOutcome ExtractOneEntry(LoopState& loop, const EntryInfo& e) {
  ArchiveState& s = loop.reader.state;
  bool selected = loop.reader.MatchEntry(&e, loop.include, loop.exclude) != 0;
  // A name that is nothing once its unsafe parts are gone names no file of its own (it would be
  // the target folder itself): skipped with a warning. A solid archive still decodes it,
  // unwritten, for the entries behind it.
  if (selected && !e.name[0] && !e.nameTooLong) {
    CallOnNotice(s.callbacks, kNoticeNoName, e.name);
    selected = false;
  }
  if (!selected && !s.solid) return kNextEntry;
  char* outPath = loop.outPath;
  // The entry's own failure found before its data: a name or path that does not fit. Its data
  // is still decoded (and checked), unwritten, so a solid archive goes on.
  uint32_t refused = 0;
  if (!BuildOutputPath(s, e.name, outPath) || e.nameTooLong) {
    CopyText(outPath, e.name, kLongPathSize);
    if (selected && !s.testMode) {
      CallOnNotice(s.callbacks, kNoticePathTooLong, e.name);
      refused = kErrorFileAccess;
    }
  }
  // Compared as files, not as names: another spelling of the folder (a link, "..", a different
  // case) must not let an entry replace the archive being read.
  if (!s.testMode && !refused && FileIsOpenFile(outPath, s.archiveHandle)) {
    s.errorCode = kErrorOverwritesArchive;
    return kStopExtraction;
  }
  char startName[kLongPathSize + 1];
  startName[0] = '\\';
  CopyText(startName + 1, e.name, kLongPathSize);
  if (CallOnFileStart(s.callbacks, startName, outPath) != 1) {
    s.errorCode = kErrorCancelled;
    return kStopExtraction;
  }
  EntryOutcome attempt;
  do attempt = ExtractAttempt(loop, e, selected, refused);  // a wrong password starts again
  while (attempt == kRetryEntry);
  if (attempt == kStopExtraction) return kStopExtraction;
  if (refused && !s.errorCode) s.errorCode = refused;
  if (e.type == kBlockDir && s.skipOutput && !refused) return kNextEntry;
  // A complete, checked file takes its place, with its time and attributes; a failed one goes,
  // and the old file stays.
  OutputFile& output = loop.output;
  if (output.handle != kInvalidFile && !s.entryContinues && !s.errorCode) {
    uint32_t attributes = e.attributes;
    if (s.options.ClearArchiveBit == 1) attributes &= ~kAttrArchive;
    if (!CommitOutputFile(&output, e.dosDateTime, attributes)) s.errorCode = kErrorFileAccess;
    s.outputHandle = kInvalidFile;
  }
  if (s.errorCode) DiscardOutput(s, output);
  char doneName[kLongPathSize];
  CopyText(doneName, e.name, sizeof doneName);
  if (CallOnFileDone(s.callbacks, doneName, outPath, s.operationKind, e.unpackedSize,
                     e.packedSize, s.errorCode) != 1 &&
      !s.errorCode)
    s.errorCode = kErrorCancelled;
  if (s.options.ContinueAfterErrors == 1 && s.errorCode != kErrorCancelled) s.errorCode = 0;
  return s.errorCode ? kStopExtraction : kNextEntry;
}

void ExtractionLoop(ArchiveReader& reader, ExtractionRun& run, ItemList* include,
                    ItemList* exclude) {
  ArchiveState& s = reader.state;
  s.includeMasks = include;
  s.excludeMasks = exclude;
  s.lastCountedName[0] = 0;
  LoopState loop{reader, run, include, exclude, 0, {}, {}, {}};
  loop.output.handle = kInvalidFile;
  bool stop = false;
  while (!stop) {
    // A volume that cannot be opened again (gone, or no archive any more since it was opened)
    // ends the run with OpenVolume's error: nothing of it was extracted.
    if (!reader.OpenVolume()) break;
    reader.AnnounceTotal(include, exclude);
    s.cursor = s.firstEntryOffset;
    run.pipeline = StartDecodePipeline(reader, include, exclude);
    char name[kLongPathSize];
    EntryInfo e;
    InitEntryInfo(&e, name, sizeof name);
    while (!stop && reader.ReadNextHeader(&e)) {
      ReleaseEntryComment(&e);
      if (e.isEntry) stop = ExtractOneEntry(loop, e) == kStopExtraction;
    }
    ReleaseEntryComment(&e);
    StopDecodePipeline(run.pipeline);
    run.pipeline = nullptr;
    // Volume end.
    if (stop || s.errorCode || !s.multiVolume || s.lastVolume) break;
    s.laterVolume = 1;
    if (!reader.NextVolume(1)) break;
  }
  DiscardOutput(s, loop.output);
  CloseArchiveFile(s);
  // Also after an error or a cancel: the folders made so far get what their entries say.
  FinishFolders(&loop.folders);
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
  // A target folder that another user may have prepared (in /tmp, with links ready for what
  // will be extracted) is not used at all.
  char offender[kPathSize];
  if (FolderPreparedByOther(state.targetDir, offender, sizeof offender)) {
    CallOnNotice(state.callbacks, kNoticeSharedTarget, offender);
    state.errorCode = kErrorFileAccess;
    DestroyRun(run);
    return;
  }
  ExtractionLoop(*this, *run, include, exclude);
  DestroyRun(run);
}

void ArchiveReader::Test() {
  ExtractionRun* run = CreateRun(this);
  if (!run) {
    state.errorCode = kErrorMemory;
    return;
  }
  ItemList* all = CreateList(kListMasks);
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
