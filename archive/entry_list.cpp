// Mask lists, entry lists and the selection of entries by masks.
//
// A name and a mask are compared in two parts: the file-name part (after the last '\', or
// failing that after the last ':') and the directory part before it, ending in '\', without its
// root. The file-name parts go through WildcardMatch. A mask whose name begins with '*' reaches
// into subdirectories: its directory only has to begin the name's directory ("*.*" matches
// everything, SUB\*.* everything under SUB\). Any other mask needs the directories to be equal
// (A.TXT matches only a top-level A.TXT).
#include <stdlib.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/path_utils.h"
#include "archive/wildcard.h"

namespace {

void ReleaseMask(void* data) { free(data); }

void ReleaseEntry(void* data) {
  EntryItem* item = (EntryItem*)data;
  ReleaseEntryComment(&item->info);
  free(item);
}

// Splits path (272-byte buffer contents) into its file-name part and its rootless directory.
void SplitName(const char* path, char* fileName, char* directory) {
  const char* cut = nullptr;
  for (const char* p = path; *p; p = CharNextPtr(p))
    if (*p == '\\') cut = p + 1;
  if (!cut)
    for (const char* p = path; *p; p = CharNextPtr(p))
      if (*p == ':') cut = p + 1;
  if (!cut) cut = path;
  CopyText(fileName, cut, kPathSize);
  char dir[kPathSize];
  size_t n = (size_t)(cut - path);
  if (n >= kPathSize) n = kPathSize - 1;
  memcpy(dir, path, n);
  dir[n] = 0;
  StripRoot(dir, directory);
}

}  // namespace

ItemList* NewItemList(uint32_t kind) {
  if (kind != kListMasks && kind != kListEntries) return nullptr;
  ItemList* list = (ItemList*)calloc(1, sizeof(ItemList));
  if (!list) return nullptr;
  list->release = kind == kListMasks ? ReleaseMask : ReleaseEntry;
  return list;
}

void FreeItemList(ItemList* list) {
  if (!list) return;
  ListNode* node = list->head;
  while (node) {
    ListNode* next = node->next;
    if (list->release) list->release(node->data);
    free(node);
    node = next;
  }
  free(list->spare);
  free(list);
}

int AppendItem(ItemList* list, void* data) {
  ListNode* node = (ListNode*)malloc(sizeof(ListNode));
  if (!node) return 0;
  node->next = nullptr;
  node->data = data;
  if (list->tail) list->tail->next = node;
  else list->head = node;
  list->tail = node;
  list->count++;
  return 1;
}

int MatchMaskList(const char* name, const ItemList* masks) {
  if (!masks) return 0;
  char fileName[kPathSize], directory[kPathSize];
  SplitName(name, fileName, directory);
  for (const ListNode* node = masks->head; node; node = node->next) {
    char mask[kPathSize], maskName[kPathSize], maskDir[kPathSize];
    CopyText(mask, MaskAt(node), kPathSize);
    CharUpperText(mask);
    SplitName(mask, maskName, maskDir);
    if (!WildcardMatch(fileName, maskName)) continue;
    if (maskName[0] == '*') {
      size_t n = strlen(maskDir);
      if (n == 0 || strncmp(directory, maskDir, n) == 0) return 1;
    } else if (strcmp(directory, maskDir) == 0) {
      return 1;
    }
  }
  return 0;
}

ItemList* ArchiveReader::CreateList(uint32_t kind) {
  if (kind != kListMasks && kind != kListEntries) {
    state.errorCode = kErrorBadOption;
    return nullptr;
  }
  ItemList* list = NewItemList(kind);
  if (!list) state.errorCode = kErrorMemory;
  return list;
}

void ArchiveReader::DestroyList(ItemList* list) { FreeItemList(list); }

uint32_t ArchiveReader::AddMask(ItemList* list, const char* mask) {
  if (!list || !mask) return 0;
  size_t n = strlen(mask);
  char* copy = (char*)malloc(n + 1);
  if (!copy) {
    state.errorCode = kErrorMemory;
    return kErrorMemory;
  }
  memcpy(copy, mask, n + 1);
  if (!AppendItem(list, copy)) {
    free(copy);
    state.errorCode = kErrorMemory;
    return kErrorMemory;
  }
  return 0;
}

int ArchiveReader::AddEntry(ItemList* list, EntryInfo* entry) {
  EntryItem* item = (EntryItem*)malloc(sizeof(EntryItem));
  if (!item) {
    state.errorCode = kErrorMemory;
    return 0;
  }
  item->info = *entry;
  CopyText(item->name, entry->name ? entry->name : "", kPathSize);
  item->info.name = item->name;
  if (!AppendItem(list, item)) {
    free(item);
    state.errorCode = kErrorMemory;
    return 0;
  }
  // The copy owns the comment now.
  entry->commentText = nullptr;
  entry->commentLength = 0;
  return 1;
}

int ArchiveReader::MatchEntry(const EntryInfo* entry, const ItemList* include,
                              const ItemList* exclude) {
  char name[kPathSize];
  CopyText(name, entry->name ? entry->name : "", kPathSize);
  CharUpperText(name);
  if (!MatchMaskList(name, include)) return 0;
  if (exclude && MatchMaskList(name, exclude)) return 0;
  if (state.entryFilter && !state.entryFilter(entry)) return 0;
  return 1;
}
