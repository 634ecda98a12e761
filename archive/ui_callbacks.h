// The table through which the archive reader reports and asks: its owner (the shell, or the orx
// tool) fills it and hands a copy to the reader before each use. The reader never talks to the
// user itself. Each slot is a function and a user value that is passed back as its first
// argument. An empty slot means "go on", except AskNextVolume (missing volume: error 9952),
// AskEntryPassword (the entry fails) and AskOverwrite (the file is replaced).
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// Kinds reported by OnTotal.
constexpr uint32_t kTotalExtract = 2;
constexpr uint32_t kTotalExtractVolumes = 7;
constexpr uint32_t kTotalTest = 11;
constexpr uint32_t kTotalTestVolumes = 13;
constexpr uint32_t kTotalSignature = 6;

// Operation kinds reported by OnFileDone.
constexpr uint32_t kDoneExtract = 5;
constexpr uint32_t kDoneTest = 6;

// Answers of AskOverwrite.
constexpr int kOverwriteReplace = 0;
constexpr int kOverwriteSkip = 1;
constexpr int kOverwriteCancel = 2;
constexpr int kOverwriteOtherPath = 3;  // the new path is in existing->name

typedef int (*OnTotalFn)(uint32_t user, uint32_t totalLow, uint32_t totalHigh, uint32_t kind);
typedef int (*UnusedSlotFn)(uint32_t user, uint32_t value);
// name is "\" followed by the stored name.
typedef int (*OnFileStartFn)(uint32_t user, const char* name, const char* outputPath);
// buffer holds kPathSize bytes; answer nonzero when it holds the password, 0 to cancel.
typedef int (*AskPasswordFn)(uint32_t user, const char* previous, char* buffer,
                             const char* fileName);
typedef int (*OnProgressFn)(uint32_t user, uint32_t percent, uint32_t stepBytes);
typedef int (*AskOverwriteFn)(uint32_t user, FindRecord* existing, const FindRecord* entry);
// path holds the full path of the missing volume (kPathSize bytes); answer 1 with a folder in
// it.
typedef int (*AskNextVolumeFn)(uint32_t user, char* path, uint32_t zero, uint32_t volume,
                               uint32_t volumeAgain);
// Kinds reported by OnNotice, each with the path it is about.
constexpr uint32_t kNoticeNoName = 1;        // warning: an entry whose name is nothing once its
                                             // unsafe parts are gone ("", ".", ".."), skipped
constexpr uint32_t kNoticeLinkInPath = 2;    // a folder of the entry's path is a link (path):
                                             // the entry fails, nothing is written through it
constexpr uint32_t kNoticePathTooLong = 3;   // the entry's name or output path (its start in
                                             // path) does not fit: the entry fails
constexpr uint32_t kNoticeSharedTarget = 4;  // the target folder lies in a folder all users may
                                             // write to and path belongs to another user:
                                             // nothing is extracted
typedef void (*OnNoticeFn)(uint32_t user, uint32_t kind, const char* path);
typedef int (*OnFileDoneFn)(uint32_t user, const char* name, const char* outputPath,
                            uint32_t kind, uint32_t unpackedLow, uint32_t unpackedHigh,
                            uint32_t packedLow, uint32_t packedHigh, uint32_t error);

template <typename Fn>
struct UiSlot {
  Fn fn;
  uint32_t user;
};

// The 12 slots in their fixed order.
struct UiCallbacks {
  UiSlot<OnTotalFn> OnTotal;                 // 0
  UiSlot<UnusedSlotFn> Slot1;                // 1, never called by the reader
  UiSlot<OnFileStartFn> OnFileStart;         // 2
  UiSlot<UnusedSlotFn> Slot3;                // 3, never called by the reader
  UiSlot<AskPasswordFn> AskEntryPassword;    // 4
  UiSlot<AskPasswordFn> AskHeaderPassword;   // 5
  UiSlot<OnProgressFn> OnProgress;           // 6
  UiSlot<AskOverwriteFn> AskOverwrite;       // 7
  UiSlot<AskNextVolumeFn> AskNextVolume;     // 8
  UiSlot<OnFileDoneFn> OnFileDone;           // 9
  UiSlot<OnNoticeFn> OnNotice;               // 10
  UiSlot<UnusedSlotFn> Slot11;               // 11, not used
};

// Calls of the slots whose empty form means "go on" (answer 1).
inline void CallOnNotice(const UiCallbacks& c, uint32_t kind, const char* path) {
  if (c.OnNotice.fn) c.OnNotice.fn(c.OnNotice.user, kind, path);
}
inline int CallOnFileStart(const UiCallbacks& c, const char* name, const char* out) {
  return c.OnFileStart.fn ? c.OnFileStart.fn(c.OnFileStart.user, name, out) : 1;
}
inline int CallOnProgress(const UiCallbacks& c, uint32_t percent, uint32_t step) {
  return c.OnProgress.fn ? c.OnProgress.fn(c.OnProgress.user, percent, step) : 1;
}
inline void CallOnTotal(const UiCallbacks& c, uint64_t total, uint32_t kind) {
  if (c.OnTotal.fn) c.OnTotal.fn(c.OnTotal.user, (uint32_t)total, (uint32_t)(total >> 32), kind);
}
inline int CallOnFileDone(const UiCallbacks& c, const char* name, const char* out, uint32_t kind,
                          uint64_t unpacked, uint64_t packed, uint32_t error) {
  return c.OnFileDone.fn ? c.OnFileDone.fn(c.OnFileDone.user, name, out, kind, (uint32_t)unpacked,
                                           (uint32_t)(unpacked >> 32), (uint32_t)packed,
                                           (uint32_t)(packed >> 32), error)
                         : 1;
}
