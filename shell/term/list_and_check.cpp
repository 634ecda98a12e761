#include "shell/term/list_and_check.h"

#include <stdio.h>
#include <string.h>

#include "archive/path_utils.h"
#include "platform/posix/native_path.h"
#include "shell/callbacks.h"
#include "shell/language_table.h"
#include "shell/own_archive.h"
#include "shell/shell_state.h"

namespace {

// Opens the program's own archive with the shell's callbacks. 0, or the error.
uint32_t OpenOwnArchive() {
  InstallCallbacks();
  gReader.OpenArchive(gShell.modulePath);
  uint32_t r = gReader.GetError();
  InstallCallbacks();
  return r;
}

int Finish(uint32_t r) {
  gReader.CloseArchive();
  if (!r) return 0;
  gShell.resultCode = r;
  return ShowRunError();
}

void PrintEntry(const EntryInfo& e) {
  char name[4096];
  if (!ToNativePath(e.name, name, sizeof name)) Cp1252ToUtf8Buffer(e.name, name, sizeof name);
  bool folder = (e.attributes & kAttrDirectory) != 0;
  uint32_t d = e.dosDateTime >> 16, t = e.dosDateTime & 0xFFFF;
  char when[32] = "                ";  // no time stored
  if (e.dosDateTime)
    snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u", 1980 + (d >> 9), (d >> 5) & 15, d & 31,
             t >> 11, (t >> 5) & 63);
  printf("%12llu  %s  %s%s\n", (unsigned long long)e.unpackedSize, when, name, folder ? "/" : "");
}

}  // namespace

int ListOwnArchive() {
  uint32_t r = OpenOwnArchive();
  if (r) return Finish(r);
  ItemList* masks = gReader.CreateList(kListMasks);
  ItemList* entries = gReader.CreateList(kListEntries);
  if (masks && entries && gReader.AddMask(masks, "*.*") == 0) {
    ArchiveInfo info;
    memset(&info, 0, sizeof info);
    gReader.GetArchiveInfo(masks, nullptr, nullptr, entries, &info);
    r = gReader.GetError();
    if (!r) {
      for (ListNode* n = entries->head; n; n = n->next) PrintEntry(*(const EntryInfo*)n->data);
      printf("%12llu  %u file(s)\n", (unsigned long long)info.unpackedTotal, info.fileCount);
    }
  } else {
    r = kErrorMemory;
  }
  if (masks) gReader.DestroyList(masks);
  if (entries) gReader.DestroyList(entries);
  return Finish(r);
}

int CheckOwnArchive(bool quiet) {
  uint32_t r = OpenOwnArchive();
  if (r) return Finish(r);
  gReader.state.callbacks.OnProgress.fn = nullptr;  // no progress line: one answer at the end
  gReader.Test();
  r = gReader.GetError();
  if (!r && !quiet) {
    char program[kPathSize], text[1100], shown[3300];
    FileNamePart(gShell.modulePath, program);
    FormatText(text, sizeof text, LangText(kLangEntriesDone), program,
               (unsigned long)gShell.filesStarted);
    Cp1252ToUtf8Buffer(text, shown, sizeof shown);
    puts(shown);
  }
  return Finish(r);
}
