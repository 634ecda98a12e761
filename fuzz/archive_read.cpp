// Fuzz target of the archive reader: the input is written to a file, which is opened, listed
// over its volumes and asked for its archive information. Whatever the bytes, the reader must
// end (with an error code or none) without reading outside its buffers.
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "archive/archive_reader.h"

// The reader is built without RTTI, so the dynamic-type check of UBSan (which needs typeinfo)
// stays off in this file; every other check applies.
#if defined(__clang__)
#define ORX_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define ORX_NO_VPTR_CHECK
#endif

extern "C" ORX_NO_VPTR_CHECK int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = "/tmp/orx-fuzz-archive-" + std::to_string(getpid()) + ".orx";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  std::string inner = path;
  for (char& c : inner)
    if (c == '/') c = '\\';

  static ArchiveReader reader;
  reader.OpenArchive(inner.c_str());
  if (!reader.GetError()) {
    ItemList* include = reader.CreateList(kListMasks);
    ItemList* entries = reader.CreateList(kListEntries);
    reader.AddMask(include, "*.*");
    ArchiveInfo info;
    reader.GetArchiveInfo(include, nullptr, nullptr, entries, &info);
    reader.DestroyList(entries);
    reader.DestroyList(include);
  }
  reader.CloseArchive();
  return 0;
}
