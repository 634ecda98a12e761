// The blocks of an existing archive, read so that its entries can be taken over byte for byte
// into a new archive (orx a onto an archive, orx d).
//
// Only an archive that can be rewritten that way is accepted: one file that begins with its
// main header (not a self-extractor, whose archive follows a program), one volume, no signature
// (it would no longer verify), headers in the clear (the header password would be needed to
// find the entries and to write them anew), and every header intact. Anything else is a
// WriterError that says which of these it is.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "writer/block_builder.h"
#include "writer/writer_error.h"

struct ScannedBlock {
  enum Kind { kFile, kDirectory, kOther } kind = kOther;
  std::string name;      // UTF-8, '\' separated (entries only)
  std::string stored;    // the name as stored (code page 1252 or 437)
  uint16_t flags = 0;
  uint64_t offset = 0;   // where the block starts in the file
  uint64_t size = 0;     // header, extension chain, comment and packed data
  uint64_t unpacked = 0;
  uint64_t packed = 0;
  // For writing the entry anew (a solid archive rewritten whole): what its header says, and
  // its extension chain and comment block as they are stored.
  uint32_t attributes = 0;
  uint32_t dosDateTime = 0;
  std::vector<RawBlock> chain;
  std::vector<uint8_t> commentBlock;
};

struct ScannedArchive {
  uint16_t mainFlags = 0;
  std::vector<uint8_t> commentBlock;  // the archive comment block as stored, or empty
  std::vector<ScannedBlock> blocks;   // entries and other blocks in archive order, without
                                      // recovery, signature and end blocks
};

// True when the file at path begins with an ORX main header.
bool StartsWithArchive(const std::string& path);
ScannedArchive ScanArchive(const std::string& path);
