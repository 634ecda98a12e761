// The LZ compressor (writer/lz_encoder.h) as the archive writer's entry encoder: it records
// methods 1..4 with the dictionary code and FHF_SOLID in the header's flags, and stores data
// that does not shrink (except inside a solid stream, where every entry must go through the
// compressor: the next entry's window continues from it).
#pragma once

#include <stdint.h>

#include <memory>

#include "writer/entry_encoder.h"

// level 1..5; solid passes one stream through all entries; dictionarySize 0 keeps the level's
// default; multimedia allows range-coded multimedia blocks. Throws WriterError for a level or a
// dictionary size out of range.
std::unique_ptr<EntryEncoder> MakeLzEntryEncoder(int level, bool solid, uint32_t dictionarySize,
                                                 bool multimedia = false);
