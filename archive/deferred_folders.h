// Folders whose time, attributes and permissions are set when an extraction ends.
//
// Writing a file into a folder changes the folder's time, and a folder that its entry makes
// read-only (or closes altogether: permissions 0) must still take the entries that go into it.
// So a folder entry only makes its folder, writable, and notes it here; at the end every noted
// folder gets what its entry recorded, the deepest first (a folder closed before the ones in it
// would keep them from being reached). Each one is reached again as during the extraction,
// without following a link below the target folder.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct DeferredFolders {
  uint8_t* bytes;  // the notes, one after another
  size_t used;
  size_t capacity;
  uint32_t count;
};

// Notes the folder path (no trailing '\'), of which the first baseLength characters are the
// target folder. 0 when there is no memory for the note.
int DeferFolder(DeferredFolders* list, const char* path, size_t baseLength, uint32_t dosDateTime,
                uint32_t attributes, uint32_t mode);
// Sets every noted folder's time (when its entry has one), then its permissions (mode) or its
// attributes, deepest first; when two notes name one folder the later one wins. Empties the
// list and releases its memory.
void FinishFolders(DeferredFolders* list);
