/*
 * Walks an existing archive from header to header and records where each block lies, how long it
 * is and what its header says. ScanArchive first settles whether the file can be taken over at
 * all, then moves a running offset past one block at a time, with ReadHeader checking each header
 * on the way. Packed data is stepped over and not read, so the file's length is compared with the
 * final offset at the end. The recorded offset and size are what ArchiveWriter later uses to copy
 * a block unchanged.
 */
#include "writer/archive_scan.h"

#include <string.h>

#include <memory>

#include "archive/block_format.h"
#include "writer/entry_names.h"
#include "writer/text_encoding.h"

namespace {

// unique_ptr does not call its deleter on a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadAt(FILE* f, uint64_t offset, uint8_t* out, size_t n) {
  return fseeko(f, (off_t)offset, SEEK_SET) == 0 && fread(out, 1, n, f) == n;
}

// One block header at offset, checked; false at the end of the file.
bool ReadHeader(FILE* f, uint64_t offset, const std::string& path, std::vector<uint8_t>* header) {
  uint8_t fixed[kBlockHeaderSize];
  if (fseeko(f, (off_t)offset, SEEK_SET) != 0) return false;
  size_t got = fread(fixed, 1, sizeof fixed, f);
  // No bytes at all is a regular end, which lets the scan loop stop on an archive without an end
  // block. One byte or more, but less than a fixed header, is damage.
  if (got == 0) return false;
  if (got != sizeof fixed) throw WriterError(path + " is damaged: it ends inside a block header");
  uint16_t size = LoadLe16(fixed + kOffHeaderSize);
  if (size < kBlockHeaderSize) throw WriterError(path + " is damaged: a block header is too short");
  header->assign(size, 0);
  // The header is read again from its start, since the check value is taken over all of its bytes,
  // not just the fixed part.
  if (!ReadAt(f, offset, header->data(), size))
    throw WriterError(path + " is damaged: it ends inside a block header");
  if (LoadLe16(header->data() + kOffHeaderCrc) != HeaderCheckValue(header->data(), size))
    throw WriterError(path + " is damaged: a block header at offset " + std::to_string(offset) +
                      " fails its check");
  return true;
}

}  // namespace

bool StartsWithArchive(const std::string& path) {
  File f(fopen(path.c_str(), "rb"));
  uint8_t h[kMainHeaderSize];
  return f && fread(h, 1, sizeof h, f.get()) == sizeof h && h[kOffType] == kBlockMain &&
         memcmp(h + kOffMainMarker, kMainMarker, sizeof kMainMarker) == 0;
}

ScannedArchive ScanArchive(const std::string& path) {
  File f(fopen(path.c_str(), "rb"));
  if (!f) throw WriterError("cannot open " + path + ": " + strerror(errno));
  ScannedArchive a;
  std::vector<uint8_t> h;
  if (!StartsWithArchive(path)) {
    uint8_t magic[4] = {};
    bool program = ReadAt(f.get(), 0, magic, 4) &&
                   (memcmp(magic, "MZ", 2) == 0 || memcmp(magic, "\x7f" "ELF", 4) == 0);
    throw WriterError(path + (program ? " is a self-extractor; orx a does not add to one"
                                      : " exists and is not an ORX archive"));
  }
  ReadHeader(f.get(), 0, path, &h);
  a.mainFlags = LoadLe16(h.data() + kOffFlags);
  if (a.mainFlags & MHF_MULTIVOLUME)
    throw WriterError(path + " is a volume of a multi-volume set; a set is not added to");
  if (a.mainFlags & MHF_SIGNED)
    throw WriterError(path + " is signed; a changed archive would no longer verify");
  if (a.mainFlags & MHF_HEADERS_ENCRYPTED)
    throw WriterError(path + " has an encrypted directory; it is not rewritten entry by entry");
  // Taken now because h is overwritten by the next ReadHeader.
  uint64_t pos = h.size();
  if (a.mainFlags & MHF_COMMENT) {
    if (!ReadHeader(f.get(), pos, path, &h) || h[kOffType] != kBlockComment)
      throw WriterError(path + " is damaged: its comment is missing");
    a.commentBlock = h;
    pos += h.size();
  }
  while (ReadHeader(f.get(), pos, path, &h)) {
    uint8_t type = h[kOffType];
    // pos stays at the start of this block, and nothing behind it is scanned.
    if (type == kBlockEnd || type == kBlockSignature) break;
    ScannedBlock b;
    b.offset = pos;
    b.flags = LoadLe16(h.data() + kOffFlags);
    uint64_t size = h.size();
    if (type == kBlockRecovery) {
      // Recovery data belongs to the volume as it was; a new record is made when asked for.
      if (h.size() < 32) throw WriterError(path + " is damaged: a recovery block is too short");
      // The length is counted in two-byte units: 1 at offset 24 and 3 at offset 16 give (256 + 3)
      // * 2 = 518 bytes after the header.
      pos += size + (LoadLe64(h.data() + 24) * 256 + LoadLe64(h.data() + 16)) * 2;
      continue;
    }
    if (type == kBlockComment) {  // a comment no flag announced: stepped over, as readers do
      pos += size;
      continue;
    }
    if (type == kBlockFile || type == kBlockDir) {
      b.kind = type == kBlockFile ? ScannedBlock::kFile : ScannedBlock::kDirectory;
      uint32_t lengthAt = kOffDirNameLength, nameAt = kOffDirName;
      if (type == kBlockFile) {
        bool large = b.flags & FHF_LARGE;
        lengthAt = large ? kOffFileNameLengthLarge : kOffFileNameLength;
        nameAt = large ? kOffFileNameLarge : kOffFileName;
        if (h.size() < nameAt) throw WriterError(path + " is damaged: a file header is too short");
        b.packed = LoadLe32(h.data() + kOffFilePackedLow);
        b.unpacked = LoadLe32(h.data() + kOffFileUnpackedLow);
        if (large) {
          b.packed |= (uint64_t)LoadLe32(h.data() + kOffFilePackedHigh) << 32;
          b.unpacked |= (uint64_t)LoadLe32(h.data() + kOffFileUnpackedHigh) << 32;
        }
        if (b.flags & (FHF_FROM_PREV_VOLUME | FHF_TO_NEXT_VOLUME))
          throw WriterError(path + " holds a file split across volumes");
      }
      if (h.size() < nameAt) throw WriterError(path + " is damaged: a folder header is too short");
      uint32_t length = LoadLe16(h.data() + lengthAt);
      // A name may end exactly at the header's end: at offset 40, 10 bytes fit a 50-byte header
      // and 11 do not.
      if (nameAt + length > h.size()) throw WriterError(path + " is damaged: a name runs past its header");
      b.stored.assign((const char*)h.data() + nameAt, length);
      if (type == kBlockFile) {
        b.attributes = LoadLe32(h.data() + kOffFileAttributes);
        b.dosDateTime = LoadLe32(h.data() + kOffFileDosTime);
      } else {
        b.attributes = LoadLe32(h.data() + kOffDirAttributes);
        // The time after the name is optional; without it dosDateTime stays 0.
        if (h.size() >= nameAt + length + kDirTimeSize) b.dosDateTime = LoadLe32(h.data() + nameAt + length);
      }
      std::string utf8 = (b.flags & FHF_OEM_TEXT) ? Cp437ToUtf8(b.stored) : Cp1252ToUtf8(b.stored);
      b.name = CleanEntryName(utf8);
    }
    // The extension chain and the entry's comment belong to the block.
    for (uint16_t chained = b.flags; chained & FHF_EXTRA;) {
      if (!ReadHeader(f.get(), b.offset + size, path, &h))
        throw WriterError(path + " is damaged: it ends inside an extension chain");
      chained = LoadLe16(h.data() + kOffFlags);
      size += h.size();
      RawBlock link;
      link.type = h[kOffType];
      // The flag is dropped because ExtensionChain sets it again from a link's place in the chain.
      link.flags = (uint16_t)(chained & ~FHF_EXTRA);
      link.body.assign(h.begin() + kBlockHeaderSize, h.end());
      b.chain.push_back(std::move(link));
    }
    if (b.kind != ScannedBlock::kOther && (b.flags & FHF_COMMENT)) {
      if (!ReadHeader(f.get(), b.offset + size, path, &h) || h[kOffType] != kBlockComment)
        throw WriterError(path + " is damaged: an entry's comment is missing");
      size += h.size();
      b.commentBlock = h;
    }
    // packed is 0 except for files. A 60-byte header, a 20-byte link, a 30-byte comment and 1000
    // packed bytes make 1110.
    b.size = size + b.packed;
    pos = b.offset + b.size;
    a.blocks.push_back(std::move(b));
  }
  // Seeking past the end succeeds and then reads nothing, so data cut off in the last block looks
  // like a regular end to the loop. Only this comparison notices it: a block at 500 of size 1110
  // needs a file of at least 1610 bytes.
  fseeko(f.get(), 0, SEEK_END);
  if ((uint64_t)ftello(f.get()) < pos) throw WriterError(path + " is damaged: it is cut short");
  return a;
}
