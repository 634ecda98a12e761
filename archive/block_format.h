// The ORX archive, block by block.
//
// An archive is a sequence of blocks. Every block opens with the same 7-byte block header:
//
//   offset 0  u16  HeaderCrc   low 16 bits of the CRC-32 register (started at 0xFFFFFFFF, never
//                              inverted) after bytes 2 .. HeaderSize-1 of the header
//   offset 2  u8   type        block type letter
//   offset 3  u16  flags       type-specific; 0x8000 chains an extension header (FHF_EXTRA)
//   offset 5  u16  HeaderSize  the whole header, these 7 bytes included, following data excluded
//
// and the type's own fields follow inside the header. All integers are little-endian. The
// archive need not start at offset 0 of its file: a self-extractor carries it behind its own
// image, and a reader finds it by searching for the main header.
//
// Blocks: 'R' main header (searched for; "-orx-" at offset 7), 'D' file header followed by
// PackedSize bytes of packed data, 'V' directory header, 'C' comment block (text inside the
// header), 'X' recovery block followed by (B * 256 + A) * 2 bytes, 'A' signature block, 'S' end
// block. Any other type is stepped over by its HeaderSize alone.
//
// With MHF_HEADERS_ENCRYPTED every block after the main header is stored as a u16 length L and
// L enciphered bytes whose plaintext starts with an ordinary header; such a block takes L + 2
// bytes on disk whatever its plaintext HeaderSize says. Packed and recovery data stay plain.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/byte_order.h"
#include "crypto/signature.h"

// ---------------------------------------------------------------------------------------------
// Common block header.

constexpr uint32_t kBlockHeaderSize = 7;
constexpr uint32_t kOffHeaderCrc = 0;
constexpr uint32_t kOffType = 2;
constexpr uint32_t kOffFlags = 3;
constexpr uint32_t kOffHeaderSize = 5;

// Every header is read into one buffer of this size; a u16 HeaderSize (or an enciphered length
// L) can never exceed it.
constexpr uint32_t kHeaderBufferSize = 65536;

// Block types.
constexpr uint8_t kBlockMain = 'R';
constexpr uint8_t kBlockFile = 'D';
constexpr uint8_t kBlockDir = 'V';
constexpr uint8_t kBlockComment = 'C';
constexpr uint8_t kBlockRecovery = 'X';
constexpr uint8_t kBlockSignature = 'A';
constexpr uint8_t kBlockEnd = 'S';

// The check value of a header: the low 16 bits of the CRC-32 register after bytes 2 ..
// HeaderSize-1 (that is, of the complement of the standard CRC-32 of those bytes). header must
// hold at least headerSize bytes, and headerSize must be at least 2.
uint16_t HeaderCheckValue(const uint8_t* header, uint32_t headerSize);

// ---------------------------------------------------------------------------------------------
// Main header ('R').

constexpr uint32_t kOffMainMarker = 7;              // 5 bytes "-orx-"
constexpr uint32_t kOffMainVersion = 12;            // 13 bytes the reader ignores; writers: 11, 0...
constexpr uint32_t kMainHeaderSize = 25;            // HeaderSize of this format's main headers
constexpr uint8_t kMainFormatByte = 11;
constexpr char kMainMarker[5] = {'-', 'o', 'r', 'x', '-'};

constexpr uint16_t MHF_HEADERS_ENCRYPTED = 0x0002;  // every later block enciphered
constexpr uint16_t MHF_SOLID = 0x0004;              // entries decode in order, state kept
constexpr uint16_t MHF_MULTIVOLUME = 0x0008;        // continues in further volume files
constexpr uint16_t MHF_LAST_VOLUME = 0x0010;        // last volume of a multi-volume archive
constexpr uint16_t MHF_COMMENT = 0x0020;            // the archive comment block follows directly
constexpr uint16_t MHF_RESERVED_40 = 0x0040;        // no effect on reading
constexpr uint16_t MHF_ENCRYPTED = 0x0080;          // encryption kind 4 at opening
constexpr uint16_t MHF_SIGNED = 0x2000;             // carries a signature block

// The reader searches this many leading bytes of the file for the main header.
constexpr uint32_t kArchiveSearchLimit = 131072;
// Smallest region in which a candidate is examined: the search stops 18 bytes before its end.
constexpr uint32_t kArchiveSearchTail = 18;

// ---------------------------------------------------------------------------------------------
// File header ('D'). Sizes with FHF_LARGE have their high halves at 33 and 37, and the name moves
// from 33/35 to 41/43.

constexpr uint32_t kOffFileFilterHeader = 7;  // u8, nonzero: packed stream opens with a filter header
constexpr uint32_t kOffFileInfoCode = 10;     // u8
constexpr uint32_t kOffFileVersion = 11;      // u8, version * 10
constexpr uint32_t kOffFileMethod = 12;       // u8
constexpr uint32_t kOffFileDataCrc = 13;      // u32
constexpr uint32_t kOffFileAttributes = 17;   // u32
constexpr uint32_t kOffFileDosTime = 21;      // u32
constexpr uint32_t kOffFilePackedLow = 25;    // u32
constexpr uint32_t kOffFileUnpackedLow = 29;  // u32
constexpr uint32_t kOffFileNameLength = 33;   // u16 without FHF_LARGE
constexpr uint32_t kOffFileName = 35;
constexpr uint32_t kOffFilePackedHigh = 33;   // u32 with FHF_LARGE
constexpr uint32_t kOffFileUnpackedHigh = 37;
constexpr uint32_t kOffFileNameLengthLarge = 41;
constexpr uint32_t kOffFileNameLarge = 43;
constexpr uint32_t kFileHeaderFixed = 35;       // HeaderSize = 35 + name length
constexpr uint32_t kFileHeaderFixedLarge = 43;  // with FHF_LARGE: 43 + name length

constexpr uint16_t FHF_ENCRYPTED = 0x0002;         // entry cipher (kind 1)
constexpr uint16_t FHF_SOLID = 0x0004;             // decoder keeps the previous entry's state
constexpr uint16_t FHF_FROM_PREV_VOLUME = 0x0008;  // continues a file of the previous volume
constexpr uint16_t FHF_TO_NEXT_VOLUME = 0x0010;    // packed data goes on in the next volume
constexpr uint16_t FHF_COMMENT = 0x0020;           // an entry comment block follows
constexpr uint16_t FHF_OEM_TEXT = 0x0040;          // name or comment text in the OEM code page
constexpr uint16_t FHF_LARGE = 0x0080;             // 64-bit sizes
constexpr uint16_t FHF_DICT_MASK = 0x0F00;         // dictionary code d: 1 << (d + 15) bytes
constexpr uint16_t FHF_ENCRYPTED_ALT = 0x1000;     // cipher kind 2 (unsupported)
constexpr uint16_t FHF_SIGNED = 0x2000;            // the archive carries a signature
constexpr uint16_t FHF_UNICODE_TEXT = 0x4000;      // comment blocks: UTF-16LE text
constexpr uint16_t FHF_EXTRA = 0x8000;             // an extension header follows

constexpr uint32_t kDictShift = 8;
inline uint32_t DictionaryCode(uint32_t flags) { return (flags & FHF_DICT_MASK) >> kDictShift; }

// Compression methods.
constexpr uint8_t kMethodStored = 0;
constexpr uint8_t kMethodSample = 5;  // every other nonzero value is the LZ decoder

// ---------------------------------------------------------------------------------------------
// Directory header ('V').

constexpr uint32_t kOffDirAttributes = 7;  // u32
constexpr uint32_t kOffDirNameLength = 11;  // u16
constexpr uint32_t kOffDirName = 13;
constexpr uint32_t kDirHeaderFixed = 13;
// The folder's modification time, a u32 DosDateTime right behind the name, when HeaderSize
// leaves room for it. Readers that do not know it never look behind the name, so a header
// with it reads as one without.
constexpr uint32_t kDirTimeSize = 4;

// ---------------------------------------------------------------------------------------------
// Permission record ('P'): an extension header of an entry (in the chain that FHF_EXTRA opens)
// that holds the POSIX permission bits of the file or folder on the system it came from.
//
//   offset 7  u8   version, 1
//   offset 8  u16  the permission bits: rwx of owner, group and others, setuid, setgid, sticky
//                  (07777); no other bit is set
//
// Readers that do not know the record step over it, as over every extension header, so an
// archive with it reads everywhere as one without. A record that is damaged in any way (another
// version, too short, bits outside 07777) is not used: the entry is extracted as one without.
// A later version may make the record longer; a reader of version 1 takes the first 10 bytes.

constexpr uint8_t kBlockPermissions = 'P';
constexpr uint32_t kOffPermissionsVersion = 7;  // u8
constexpr uint32_t kOffPermissionsMode = 8;     // u16
constexpr uint32_t kPermissionsHeaderSize = 10;
constexpr uint8_t kPermissionsVersion = 1;
constexpr uint32_t kPermissionBits = 07777;

// ---------------------------------------------------------------------------------------------
// Comment block ('C'): 6 ignored bytes, then HeaderSize - 13 bytes of text.

constexpr uint32_t kOffCommentText = 13;
constexpr uint32_t kCommentHeaderFixed = 13;
constexpr uint32_t kMaxCommentBlock = 8192;  // largest valid HeaderSize of a comment block

// ---------------------------------------------------------------------------------------------
// Recovery block ('X'): followed by (B * 256 + A) * 2 bytes of recovery data.

constexpr uint32_t kOffRecoveryValue = 12;  // u32
constexpr uint32_t kOffRecoveryCountA = 16;  // u64, units of 2 bytes
constexpr uint32_t kOffRecoveryCountB = 24;  // u64, units of 512 bytes
constexpr uint32_t kRecoveryHeaderSize = 32;

// ---------------------------------------------------------------------------------------------
// Signature block ('A'): fixed 520 bytes; its inside belongs to the signature check.

// kSignatureBlockSize (520) comes from the signature code, which owns the block's layout.

// The longest name a writer stores: below Linux's path limit of 4096 bytes, with room for the
// folder it is extracted to. A reader whose buffer is smaller (a Windows stub: 271 characters)
// refuses the entry rather than cut its name.
constexpr uint32_t kMaxNameLength = 3840;
