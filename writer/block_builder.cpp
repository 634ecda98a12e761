/*
 * Builds the bytes of the writer's block headers: a common fixed-size start, then fields appended
 * in stored order, then the seal. StartHeader leaves size and check value at zero, and the byte
 * builders end in SealHeader, which has to run after the last change to the bytes. No state is
 * kept between calls. Values too large for their field throw WriterError before a narrowing cast
 * could cut them.
 */
#include "writer/block_builder.h"

#include <string>

#include "archive/block_format.h"
#include "archive/crc32.h"
#include "writer/byte_append.h"
#include "writer/text_encoding.h"
#include "writer/writer_error.h"

namespace {

// The first 7 bytes with CRC and size left 0 for SealHeader, room for bodyBytes more.
std::vector<uint8_t> StartHeader(uint8_t type, uint16_t flags, size_t bodyBytes = 0) {
  std::vector<uint8_t> h;
  h.reserve(kBlockHeaderSize + bodyBytes);
  h.resize(kBlockHeaderSize, 0);
  h[kOffType] = type;
  StoreLe16(h.data() + kOffFlags, flags);
  return h;
}

}  // namespace

// Can be repeated after a field changes, as SetFileHeaderDataCrc does. The lower bound keeps both
// stores inside the buffer; the upper one is the largest size a 16-bit field holds.
void SealHeader(std::vector<uint8_t>& header) {
  if (header.size() < kBlockHeaderSize || header.size() > 0xFFFF)
    throw WriterError("block header of " + std::to_string(header.size()) + " bytes");
  StoreLe16(header.data() + kOffHeaderSize, (uint16_t)header.size());
  // Comes after the size is stored, because the check value is computed from the finished header.
  StoreLe16(header.data() + kOffHeaderCrc, HeaderCheckValue(header.data(), (uint32_t)header.size()));
}

std::vector<uint8_t> BuildMainHeader(uint16_t flags) {
  std::vector<uint8_t> h = StartHeader(kBlockMain, flags, kMainHeaderSize - kBlockHeaderSize);
  h.insert(h.end(), kMainMarker, kMainMarker + sizeof kMainMarker);
  h.push_back(kMainFormatByte);
  h.resize(kMainHeaderSize, 0);
  SealHeader(h);
  return h;
}

std::vector<uint8_t> BuildFileHeader(const FileHeaderFields& f) {
  bool large = (f.flags & FHF_LARGE) != 0;
  // Without the high halves a packed size of 0x100000000 would be stored as 0, so it is refused
  // here.
  if (!large && (f.packedSize > 0xFFFFFFFFu || f.unpackedSize > 0xFFFFFFFFu))
    throw WriterError("sizes above 4 GiB need FHF_LARGE");
  // The larger fixed part is used for both forms, so the name length and the whole header fit in
  // 16 bits.
  if (f.name.size() > 0xFFFF - kFileHeaderFixedLarge) throw WriterError("name too long");
  std::vector<uint8_t> h = StartHeader(kBlockFile, f.flags);
  h.push_back(f.filterHeaderPresent);
  h.push_back(0);
  h.push_back(0);
  h.push_back(f.infoCode);
  h.push_back(f.version);
  h.push_back(f.method);
  AppendLe32(h, f.dataCrc);
  AppendLe32(h, f.attributes);
  AppendLe32(h, f.dosDateTime);
  AppendLe32(h, (uint32_t)f.packedSize);
  AppendLe32(h, (uint32_t)f.unpackedSize);
  // Both high halves follow both low halves: 5 GiB (0x140000000) is stored as 0x40000000 above and
  // 1 here.
  if (large) {
    AppendLe32(h, (uint32_t)(f.packedSize >> 32));
    AppendLe32(h, (uint32_t)(f.unpackedSize >> 32));
  }
  AppendLe16(h, (uint16_t)f.name.size());
  h.insert(h.end(), f.name.begin(), f.name.end());
  SealHeader(h);
  return h;
}

size_t FileHeaderSize(size_t nameLength, bool large) {
  return (large ? kFileHeaderFixedLarge : kFileHeaderFixed) + nameLength;
}

void SetFileHeaderDataCrc(std::vector<uint8_t>& header, uint32_t dataCrc) {
  // Needs a header from BuildFileHeader. The length stays the same, so only the check value has to
  // be computed anew.
  StoreLe32(header.data() + kOffFileDataCrc, dataCrc);
  SealHeader(header);
}

std::vector<uint8_t> BuildDirHeader(const std::string& name, uint16_t flags, uint32_t attributes,
                                    uint32_t dosDateTime) {
  // Room for the time is set aside even when dosDateTime is 0 and none is written.
  if (name.size() > 0xFFFF - kDirHeaderFixed - kDirTimeSize) throw WriterError("name too long");
  std::vector<uint8_t> h = StartHeader(kBlockDir, flags);
  AppendLe32(h, attributes);
  AppendLe16(h, (uint16_t)name.size());
  h.insert(h.end(), name.begin(), name.end());
  if (dosDateTime) AppendLe32(h, dosDateTime);
  SealHeader(h);
  return h;
}

std::vector<uint8_t> BuildCommentBlock(const WriterComment& comment) {
  std::string bytes;
  uint16_t flags = 0;
  switch (comment.encoding) {
    case TextEncoding::kAnsi:
      if (!Utf8ToCp1252(comment.text, &bytes))
        throw WriterError("the comment has characters that code page 1252 cannot hold");
      break;
    case TextEncoding::kOem:
      if (!Utf8ToCp437(comment.text, &bytes))
        throw WriterError("the comment has characters that the OEM code page cannot hold");
      flags = FHF_OEM_TEXT;
      break;
    case TextEncoding::kUtf16: {
      std::vector<uint8_t> u = Utf8ToUtf16Le(comment.text);
      bytes.assign(u.begin(), u.end());
      flags = FHF_UNICODE_TEXT;
      break;
    }
  }
  // The limit counts bytes after conversion: 5000 ASCII letters pass as ANSI, but as UTF-16 they
  // take 10000 bytes and are refused.
  if (bytes.size() > kMaxCommentBlock - kCommentHeaderFixed)
    throw WriterError("comment of " + std::to_string(bytes.size()) + " bytes; at most " +
                      std::to_string(kMaxCommentBlock - kCommentHeaderFixed) + " fit");
  std::vector<uint8_t> h = StartHeader(kBlockComment, flags);
  h.resize(kOffCommentText, 0);
  h.insert(h.end(), bytes.begin(), bytes.end());
  SealHeader(h);
  return h;
}

std::vector<uint8_t> BuildRawBlock(const RawBlock& block) {
  // An oversized body is caught by SealHeader, after it has been copied.
  std::vector<uint8_t> h = StartHeader(block.type, block.flags, block.body.size());
  h.insert(h.end(), block.body.begin(), block.body.end());
  SealHeader(h);
  return h;
}

RawBlock PermissionsRecord(uint16_t permissions) {
  RawBlock b;
  b.type = kBlockPermissions;
  // The low byte goes first: octal 0644 is 0x01A4, stored as A4 01.
  b.body = {kPermissionsVersion, (uint8_t)permissions, (uint8_t)(permissions >> 8)};
  return b;
}

std::vector<uint8_t> BuildRecoveryHeader(uint32_t value, uint64_t countA, uint64_t countB) {
  std::vector<uint8_t> h = StartHeader(kBlockRecovery, 0);
  // Zero-fills up to the value's offset, so the appends below land in their places.
  h.resize(kOffRecoveryValue, 0);
  AppendLe32(h, value);
  AppendLe64(h, countA);
  AppendLe64(h, countB);
  SealHeader(h);
  return h;
}

std::vector<uint8_t> BuildEndBlock() {
  std::vector<uint8_t> h = StartHeader(kBlockEnd, 0);
  SealHeader(h);
  return h;
}
