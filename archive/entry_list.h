// Lists of masks and lists of entries: one singly linked list type for both, kept in insertion
// order. A mask item is an owned copy of the mask text; an entry item is an owned copy of an
// EntryInfo with its own name (and the comment text taken over from the record it was copied
// from). The reader's operations CreateList, DestroyList, AddMask and AddEntry wrap these and
// keep the error code; matching lives in MatchEntry / MatchMaskList.
#pragma once

#include <stdint.h>

#include "archive/entry_info.h"
#include "platform/platform.h"

constexpr uint32_t kListMasks = 0;
constexpr uint32_t kListEntries = 1;

struct ListNode {
  ListNode* next;
  void* data;
};

typedef int (*ListCompareFn)(const void* a, const void* b);
typedef void (*ListReleaseFn)(void* data);

struct ItemList {
  uint32_t count;
  ListNode* head;
  ListNode* tail;
  void* spare;              // owned block freed on destruction; never filled here
  ListCompareFn compare;    // stored with mask lists; never called here
  ListReleaseFn release;    // releases one item's data
};

// An entry item: the copy of the record and the name it points to.
struct EntryItem {
  EntryInfo info;
  char name[kPathSize];
};

// The list primitives. NewItemList returns none for an unknown kind or when memory runs out.
ItemList* NewItemList(uint32_t kind);
void FreeItemList(ItemList* list);
int AppendItem(ItemList* list, void* data);  // 1, or 0 when memory runs out (data not taken)
// A mask item's text / an entry item's record.
inline const char* MaskAt(const ListNode* node) { return (const char*)node->data; }
inline EntryItem* EntryAt(const ListNode* node) { return (EntryItem*)node->data; }

// 1 when any mask of the list matches name (already upper-cased). An empty or missing list
// matches nothing. The split into file-name part and directory is described in entry_list.cpp.
int MatchMaskList(const char* name, const ItemList* masks);
