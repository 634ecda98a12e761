#include "archive/deferred_folders.h"

#include <stdlib.h>
#include <string.h>

#include "archive/file_utils.h"
#include "platform/platform.h"

namespace {

// One note: its fields, then the path and its NUL, padded to a multiple of 4 bytes. Notes lie
// in the order they were made.
struct Note {
  uint32_t pathLength;
  uint32_t baseLength;
  uint32_t dosDateTime;
  uint32_t attributes;
  uint32_t mode;
};

const Note* NoteAt(const DeferredFolders* list, uint32_t offset) {
  return reinterpret_cast<const Note*>(list->bytes + offset);
}

const DeferredFolders* gSorted;  // qsort takes no context

uint32_t NoteSize(const Note* note) { return (uint32_t)(sizeof(Note) + note->pathLength + 4) & ~3u; }

// Longer paths first (a folder's path is longer than every folder above it), then in the order
// they were noted.
int CompareNotes(const void* a, const void* b) {
  uint32_t p = *static_cast<const uint32_t*>(a), q = *static_cast<const uint32_t*>(b);
  uint32_t x = NoteAt(gSorted, p)->pathLength, y = NoteAt(gSorted, q)->pathLength;
  if (x != y) return x > y ? -1 : 1;
  return p < q ? -1 : 1;
}

void Finish(const Note* note) {
  const char* path = reinterpret_cast<const char*>(note + 1);
  OutputFolder folder;
  char offender[kLongPathSize];
  if (FolderOpenBelow(path, note->baseLength, &folder, offender, sizeof offender) != kFolderOk)
    return;
  uint64_t utc = 0;
  if (note->dosDateTime && DosDateTimeToUtc(note->dosDateTime, &utc)) FolderSetWriteTime(&folder, utc);
  FolderSetAttributes(&folder, note->attributes, note->mode);
  FolderClose(&folder);
}

}  // namespace

int DeferFolder(DeferredFolders* list, const char* path, size_t baseLength, uint32_t dosDateTime,
                uint32_t attributes, uint32_t mode) {
  size_t length = strlen(path);
  size_t size = (sizeof(Note) + length + 4) & ~(size_t)3;
  if (list->used + size > list->capacity) {
    size_t capacity = list->capacity ? list->capacity * 2 : 4096;
    while (capacity < list->used + size) capacity *= 2;
    uint8_t* grown = static_cast<uint8_t*>(realloc(list->bytes, capacity));
    if (!grown) return 0;
    list->bytes = grown;
    list->capacity = capacity;
  }
  Note* note = reinterpret_cast<Note*>(list->bytes + list->used);
  note->pathLength = (uint32_t)length;
  note->baseLength = (uint32_t)baseLength;
  note->dosDateTime = dosDateTime;
  note->attributes = attributes;
  note->mode = mode;
  memcpy(note + 1, path, length + 1);
  list->used += size;
  list->count++;
  return 1;
}

void FinishFolders(DeferredFolders* list) {
  // Without memory to order them the folders stay as they were made: writable, with the
  // system's default permissions.
  uint32_t* offsets = list->count ? static_cast<uint32_t*>(malloc(list->count * sizeof(uint32_t)))
                                  : nullptr;
  if (offsets) {
    uint32_t k = 0;
    for (size_t at = 0; at < list->used; at += NoteSize(NoteAt(list, (uint32_t)at)))
      offsets[k++] = (uint32_t)at;
    gSorted = list;
    qsort(offsets, k, sizeof *offsets, CompareNotes);
    for (uint32_t i = 0; i < k; i++) Finish(NoteAt(list, offsets[i]));
    free(offsets);
  }
  free(list->bytes);
  memset(list, 0, sizeof *list);
}
