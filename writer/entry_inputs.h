// The entries handed to the archive writer: a file (its data on disk or in memory) or a
// folder, with everything its headers carry.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "writer/block_builder.h"

// One file entry. Its data comes from a file on disk or from memory.
struct FileEntryInput {
  std::string name;  // UTF-8; '/' or '\' separated, relative
  std::filesystem::path diskPath;  // read when not empty
  std::vector<uint8_t> data;       // used when diskPath is empty
  uint32_t attributes = kAttrArchive;
  uint32_t dosDateTime = 0;
  bool large = false;
  std::optional<WriterComment> comment;
  std::vector<uint8_t> copiedComment;  // a comment block as stored, used without comment
  std::vector<RawBlock> extensions;  // extension chain of the (first) header
  std::optional<uint16_t> permissions;  // POSIX permission bits: a permission record at the
                                        // end of the chain
};

struct DirEntryInput {
  std::string name;
  uint32_t attributes = kAttrDirectory;
  uint32_t dosDateTime = 0;  // the folder's time; 0 stores none
  std::optional<WriterComment> comment;
  std::vector<uint8_t> copiedComment;  // a comment block as stored, used without comment
  std::vector<RawBlock> extensions;
  std::optional<uint16_t> permissions;  // as for files
};
