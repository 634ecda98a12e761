/*
 * Finds the masks that select no stored name and reports them with an exit code. The names are
 * upper-cased once up front, then each mask is tried against them alone.
 */
#include "cli/mask_matches.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/entry_list.h"
#include "archive/path_utils.h"
#include "cli/options.h"

std::vector<std::string> UnmatchedMasks(const std::vector<std::string>& masks,
                                        const std::vector<std::string>& storedNames) {
  std::vector<std::string> upper;
  for (const std::string& n : storedNames) {
    char name[kPathSize];
    CopyText(name, n.c_str(), kPathSize);
    CharUpperText(name);
    upper.push_back(name);
  }
  std::vector<std::string> unmatched;
  for (const std::string& m : masks) {
    // A list of one mask shows which mask matched; a list of all would only tell that some did.
    ItemList* one = NewItemList(kListMasks);
    char* copy = strdup(ReaderPath(m).c_str());
    // The copy is freed here only if it did not get into the list; afterwards it is left to the
    // list.
    if (!one || !copy || !AppendItem(one, copy)) {
      free(copy);
      if (one) FreeItemList(one);
      continue;  // out of memory: no verdict on this mask
    }
    bool found = false;
    for (const std::string& n : upper)
      if (MatchMaskList(n.c_str(), one)) {
        found = true;
        break;
      }
    FreeItemList(one);
    // Keeps the user's spelling and order, and a mask given twice is reported twice.
    if (!found) unmatched.push_back(m);
  }
  return unmatched;
}

int ReportUnmatchedMasks(const std::vector<std::string>& masks,
                         const std::vector<std::string>& storedNames) {
  std::vector<std::string> unmatched = UnmatchedMasks(masks, storedNames);
  for (const std::string& m : unmatched) fprintf(stderr, "orx: %s: no entry matches\n", m.c_str());
  return unmatched.empty() ? 0 : kExitMaskUnmatched;
}
