// The bytes of each kind of block header the writer puts out (layouts: archive/block_format.h),
// each sealed: HeaderSize and HeaderCrc filled in. As built, before the header cipher
// (writer/stored_header.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "writer/text_encoding.h"

struct WriterComment {
  std::string text;  // UTF-8
  TextEncoding encoding = TextEncoding::kAnsi;
};

// A block written as given: 7-byte header (CRC, type, flags, size computed here) and body.
// With FHF_EXTRA (0x8000) in flags, chain holds the headers that follow it; each of them gets
// 0x8000 when another one follows.
struct RawBlock {
  uint8_t type = 'Q';
  uint16_t flags = 0;
  std::vector<uint8_t> body;
};

// Everything a file header carries, for the header builder.
struct FileHeaderFields {
  std::string name;  // stored bytes (1252 or 437), '\' separated
  uint16_t flags = 0;
  uint8_t filterHeaderPresent = 0;
  uint8_t infoCode = 20;
  uint8_t version = 11;
  uint8_t method = 0;
  uint32_t dataCrc = 0xFFFFFFFFu;
  uint32_t attributes = kAttrArchive;
  uint32_t dosDateTime = 0;
  uint64_t packedSize = 0;
  uint64_t unpackedSize = 0;
};
// The header bytes (with its CRC). FHF_LARGE is taken from fields.flags; without it the sizes
// must fit in 32 bits.
std::vector<uint8_t> BuildFileHeader(const FileHeaderFields& fields);
// The size of the file header of a name of nameLength bytes, with or without FHF_LARGE: all
// that its size depends on.
size_t FileHeaderSize(size_t nameLength, bool large);
// Puts dataCrc into a built file header and seals it again.
void SetFileHeaderDataCrc(std::vector<uint8_t>& header, uint32_t dataCrc);
// dosDateTime 0: a header without the folder's time.
std::vector<uint8_t> BuildDirHeader(const std::string& name, uint16_t flags, uint32_t attributes,
                                    uint32_t dosDateTime = 0);
std::vector<uint8_t> BuildMainHeader(uint16_t flags);
// A comment block; throws when the text does not fit (at most 8179 stored bytes).
std::vector<uint8_t> BuildCommentBlock(const WriterComment& comment);
std::vector<uint8_t> BuildRawBlock(const RawBlock& block);
// The permission record of an entry (archive/block_format.h): its POSIX permission bits.
RawBlock PermissionsRecord(uint16_t permissions);
std::vector<uint8_t> BuildRecoveryHeader(uint32_t value, uint64_t countA, uint64_t countB);
std::vector<uint8_t> BuildEndBlock();
// Fills in HeaderSize and HeaderCrc of a header whose bytes are complete otherwise.
void SealHeader(std::vector<uint8_t>& header);
