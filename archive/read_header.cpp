// Finding the archive and reading its blocks one after another.
//
// Safety rules of this file: a header is read whole into the 65536-byte header buffer before any
// field of it is looked at, and a field is only read when the header's own HeaderSize covers it;
// a header whose size is too small for what its type needs is damaged (9964). Every block read
// moves the cursor forward by at least 7 bytes (2 with enciphered headers, which then fail their
// own size check), and a size that points behind the end of the file is damaged data, so no chain
// of blocks can make a loop run forever or read outside the file.
#include <stdlib.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/crypto_seams.h"
#include "archive/path_utils.h"

int ArchiveReader::FindArchiveStart(FileHandle h, uint64_t* archiveStart,
                                    uint32_t* mainHeaderSize) {
  int64_t remembered = FileTell(h);
  if (remembered < 0 || FileSeek(h, 0, kSeekFromStart) < 0) {
    state.errorCode = kErrorFileAccess;
    return 0;
  }
  int64_t fileSize = FileGetSize(h);
  if (fileSize < 0) {
    state.errorCode = kErrorFileAccess;
    return 0;
  }
  uint32_t n = fileSize < (int64_t)kArchiveSearchLimit ? (uint32_t)fileSize : kArchiveSearchLimit;
  uint8_t* region = (uint8_t*)malloc(n ? n : 1);
  if (!region) {
    state.errorCode = kErrorMemory;
    FileSeek(h, remembered, kSeekFromStart);
    return 0;
  }
  if (FileRead(region, n, h) != (int32_t)n) {
    state.errorCode = kErrorFileAccess;
    free(region);
    FileSeek(h, remembered, kSeekFromStart);
    return 0;
  }
  int64_t found = -1;
  if (n >= kArchiveSearchTail) {
    for (uint32_t p = kOffMainMarker; p <= n - kArchiveSearchTail; p++) {
      if (region[p] != '-' || memcmp(region + p, kMainMarker, sizeof kMainMarker) != 0) continue;
      const uint8_t* header = region + p - kOffMainMarker;
      if (header[kOffType] != kBlockMain) continue;
      uint32_t size = LoadLe16(header + kOffHeaderSize);
      if (size < kBlockHeaderSize || (p - kOffMainMarker) + size > n) continue;
      if (HeaderCheckValue(header, size) != LoadLe16(header + kOffHeaderCrc)) continue;
      found = p - kOffMainMarker;
      break;
    }
  }
  if (found < 0) {
    free(region);
    FileSeek(h, remembered, kSeekFromStart);
    return 0;
  }
  const uint8_t* header = region + found;
  uint32_t flags = LoadLe16(header + kOffFlags);
  uint32_t size = LoadLe16(header + kOffHeaderSize);
  *archiveStart = (uint64_t)found;
  *mainHeaderSize = size;
  if (flags & MHF_HEADERS_ENCRYPTED) state.headersEncrypted = 1;
  if (flags & MHF_SOLID) state.solid = 1;
  if (flags & MHF_MULTIVOLUME) state.multiVolume = 1;
  state.lastVolume = (flags & MHF_LAST_VOLUME) ? 1 : 0;
  state.hasComment = (flags & MHF_COMMENT) ? 1 : 0;
  if (flags & MHF_ENCRYPTED) state.encryptionKind = kCipherArchive;
  if (flags & MHF_SIGNED) state.isSigned = 1;
  free(region);
  FileSeek(h, remembered, kSeekFromStart);
  if (flags & MHF_COMMENT) {
    uint32_t commentSize = ReadCommentBlock(h, (int64_t)(found + size), nullptr);
    if (!commentSize) return 0;
    *mainHeaderSize += commentSize;
  }
  return 1;
}

int ArchiveReader::ReadBlockHeader(uint8_t* buffer, uint32_t* diskSize, FileHandle h,
                                   uint32_t encrypted) {
  int64_t remembered = FileTell(h);
  int askAgain = 0;
  for (;;) {
    uint32_t headerSize;
    if (!encrypted) {
      int32_t got = FileRead(buffer, kBlockHeaderSize, h);
      if (got == 0) return 0;  // the end of the file
      if (got != (int32_t)kBlockHeaderSize) {
        state.errorCode = got < 0 ? kErrorFileAccess : kErrorBadData;  // a read error, or cut
        return 0;
      }
      headerSize = LoadLe16(buffer + kOffHeaderSize);
      if (headerSize < kBlockHeaderSize) {
        state.errorCode = kErrorBadData;
        return 0;
      }
      uint32_t rest = headerSize - kBlockHeaderSize;
      got = rest ? FileRead(buffer + kBlockHeaderSize, rest, h) : 0;
      if (got != (int32_t)rest) {
        state.errorCode = got < 0 ? kErrorFileAccess : kErrorBadData;
        return 0;
      }
      *diskSize = headerSize;
    } else {
      uint8_t lengthBytes[2];
      int32_t got = FileRead(lengthBytes, 2, h);
      if (got == 0) return 0;
      if (got != 2) {
        state.errorCode = got < 0 ? kErrorFileAccess : kErrorBadData;
        return 0;
      }
      uint32_t length = LoadLe16(lengthBytes);
      got = length ? FileRead(buffer, length, h) : 0;
      if (got != (int32_t)length) {
        state.errorCode = got < 0 ? kErrorFileAccess : kErrorBadData;
        return 0;
      }
      if (!DecryptHeader(&state, buffer, length, askAgain)) return 0;
      headerSize = length >= kBlockHeaderSize ? LoadLe16(buffer + kOffHeaderSize) : 0;
      // The plaintext header must lie inside the deciphered bytes. A size that does not is
      // treated like a CRC mismatch: most likely the password was wrong.
      if (headerSize < kBlockHeaderSize || headerSize > length) headerSize = 0;
      *diskSize = length + 2;
    }
    if (headerSize && HeaderCheckValue(buffer, headerSize) == LoadLe16(buffer + kOffHeaderCrc))
      return 1;
    if (!encrypted) {
      state.errorCode = kErrorBadData;
      return 0;
    }
    // Wrong header password: read the same header again and ask once more.
    if (FileSeek(h, remembered, kSeekFromStart) < 0) {
      state.errorCode = kErrorFileAccess;
      return 0;
    }
    askAgain = 1;
  }
}

void CleanStoredName(char* name) {
  // Separators first, so that "C:/x" and "//server/share/x" lose their roots too.
  for (char* p = name; *p; p = (char*)CharNextPtr(p))
    if (*p == '/') *p = '\\';
  // The root goes: "X:\", or server and share of "\\server\share\"; a leading '\' makes an
  // empty component, dropped below.
  const char* p = name;
  if (name[0] == '\\' && name[1] == '\\') {
    p = name + 2;
    for (int part = 0; part < 2 && *p; part++) {
      while (*p && *p != '\\') p = CharNextPtr(p);
      if (*p) p++;
    }
  } else if (name[0] && name[1] == ':' && name[2] == '\\') {
    p = name + 3;
  }
  // Rebuild from the components that name something: no empty, "." or ".." component survives.
  // The result is never longer than the name, so the buffer of the name holds it.
  char out[kLongPathSize];
  size_t n = 0;
  while (*p) {
    const char* start = p;
    while (*p && *p != '\\') p = CharNextPtr(p);
    size_t len = (size_t)(p - start);
    int skip = len == 0 || (len == 1 && start[0] == '.') ||
               (len == 2 && start[0] == '.' && start[1] == '.');
    if (!skip && n + (n ? 1 : 0) + len < sizeof out) {
      if (n) out[n++] = '\\';
      memcpy(out + n, start, len);
      n += len;
    }
    if (*p == '\\') p++;
  }
  out[n] = 0;
  memcpy(name, out, n + 1);
}

// Copies the name of a file or directory header into the entry's buffer and cleans it.
int ArchiveReader::TakeName(EntryInfo* entry, const uint8_t* header, uint32_t headerSize,
                            uint32_t lengthOffset, uint32_t nameOffset) {
  uint32_t length = LoadLe16(header + lengthOffset);
  if (nameOffset + length > headerSize) {
    state.errorCode = kErrorBadData;
    return 0;
  }
  // A name longer than the buffer is kept as far as it goes, for listings, and marked: it is
  // never extracted under that shortened name, which another entry may have too.
  if (length >= entry->nameCapacity) {
    length = entry->nameCapacity - 1;
    entry->nameTooLong = 1;
  }
  entry->nameLength = length;
  if (!entry->name) return 1;
  memcpy(entry->name, header + nameOffset, length);
  entry->name[length] = 0;
  if (entry->flags & FHF_OEM_TEXT) OemToAnsiInPlace(entry->name, (int)length);
  CleanStoredName(entry->name);
  return 1;
}

// The permissions of a permission record (block_format.h) as EntryInfo holds them, or 0 when
// the header is none or not one that can be used.
static uint32_t PermissionsOf(const uint8_t* header) {
  if (header[kOffType] != kBlockPermissions ||
      LoadLe16(header + kOffHeaderSize) < kPermissionsHeaderSize ||
      header[kOffPermissionsVersion] != kPermissionsVersion)
    return 0;
  uint32_t mode = LoadLe16(header + kOffPermissionsMode);
  return (mode & ~kPermissionBits) ? 0 : kModeGiven | mode;
}

// Reads the extension headers that follow a header with FHF_EXTRA and counts them into the
// entry's header size; a permission record among them gives an entry its permissions. A chain
// that the file ends inside is damaged.
int ArchiveReader::ReadExtensionChain(uint32_t flags, uint64_t* headerSize, EntryInfo* entry) {
  while (flags & FHF_EXTRA) {
    uint32_t size = 0;
    if (!ReadBlockHeader(state.headerBuffer, &size, state.archiveHandle, state.headersEncrypted)) {
      if (!state.errorCode) state.errorCode = kErrorBadData;
      return 0;
    }
    *headerSize += size;
    if (*headerSize > 0xFFFFFFFFu) {
      state.errorCode = kErrorBadData;
      return 0;
    }
    uint32_t mode = entry->isEntry ? PermissionsOf(state.headerBuffer) : 0;
    if (mode) entry->posixMode = mode;
    flags = LoadLe16(state.headerBuffer + kOffFlags);
  }
  return 1;
}

int ArchiveReader::ReadNextHeader(EntryInfo* entry) {
  FileHandle h = state.archiveHandle;
  ReleaseEntryComment(entry);
  char* nameBuffer = entry->name;
  InitEntryInfo(entry, nameBuffer, entry->nameCapacity);
  if (!state.headerBuffer) {
    state.errorCode = kErrorMemory;
    return 0;
  }
  if (FileSeek(h, (int64_t)state.cursor, kSeekFromStart) < 0) {
    state.errorCode = kErrorFileAccess;
    return 0;
  }
  entry->headerOffset = state.cursor;
  uint8_t* header = state.headerBuffer;
  uint32_t diskSize = 0;
  if (!ReadBlockHeader(header, &diskSize, h, state.headersEncrypted)) {
    // Every writer ends the blocks with an end block (or a signature block in front of one):
    // a file that ends where a header is due has been cut short, and entries may be missing.
    if (!state.errorCode) {
      state.errorCode = kErrorBadData;
      state.endBlockMissing = 1;
    }
    return 0;
  }
  uint32_t type = header[kOffType];
  uint32_t flags = LoadLe16(header + kOffFlags);
  uint32_t size = LoadLe16(header + kOffHeaderSize);
  entry->type = type;
  entry->flags = flags;
  entry->headerCrc = LoadLe16(header + kOffHeaderCrc);
  uint64_t dataToSkip = 0;
  uint64_t headerSize = diskSize;

  switch (type) {
    case kBlockRecovery: {
      if (size < kRecoveryHeaderSize) {
        state.errorCode = kErrorBadData;
        return 0;
      }
      state.recoveryValue = LoadLe32(header + kOffRecoveryValue);
      state.recoverySeen = 1;
      uint64_t a = LoadLe64(header + kOffRecoveryCountA);
      uint64_t b = LoadLe64(header + kOffRecoveryCountB);
      // (B * 256 + A) * 2 bytes of recovery data, which must lie inside the file.
      if (b > (UINT64_MAX >> 11) || a > (UINT64_MAX >> 3)) {
        state.errorCode = kErrorBadData;
        return 0;
      }
      dataToSkip = (b * 256 + a) * 2;
      break;
    }
    case kBlockSignature:
      state.signatureOffset = state.cursor;
      state.signatureSeen = 1;
      return 0;
    case kBlockEnd:
      return 0;
    case kBlockFile: {
      int large = (flags & FHF_LARGE) != 0;
      uint32_t fixed = large ? kFileHeaderFixedLarge : kFileHeaderFixed;
      if (size < fixed) {
        state.errorCode = kErrorBadData;
        return 0;
      }
      if (!TakeName(entry, header, size, large ? kOffFileNameLengthLarge : kOffFileNameLength,
                    large ? kOffFileNameLarge : kOffFileName))
        return 0;
      entry->packedSize = LoadLe32(header + kOffFilePackedLow);
      entry->unpackedSize = LoadLe32(header + kOffFileUnpackedLow);
      if (large) {
        entry->packedSize |= (uint64_t)LoadLe32(header + kOffFilePackedHigh) << 32;
        entry->unpackedSize |= (uint64_t)LoadLe32(header + kOffFileUnpackedHigh) << 32;
      }
      entry->dosDateTime = LoadLe32(header + kOffFileDosTime);
      entry->attributes = LoadLe32(header + kOffFileAttributes);
      entry->version = header[kOffFileVersion];
      entry->dataCrc = LoadLe32(header + kOffFileDataCrc);
      entry->infoCode = header[kOffFileInfoCode];
      entry->method = header[kOffFileMethod];
      entry->filterHeaderPresent = header[kOffFileFilterHeader];
      entry->cipherKind = (flags & FHF_ENCRYPTED) ? kCipherEntry
                          : (flags & FHF_ENCRYPTED_ALT) ? kCipherAlt
                                                        : kCipherNone;
      entry->isEntry = 1;
      if (flags & FHF_SIGNED) state.isSigned = 1;
      if ((flags & FHF_FROM_PREV_VOLUME) && !state.laterVolume) {
        state.errorCode = kErrorVolumeOrder;
        return 0;
      }
      dataToSkip = entry->packedSize;
      break;
    }
    case kBlockDir:
      if (size < kDirHeaderFixed) {
        state.errorCode = kErrorBadData;
        return 0;
      }
      if (!TakeName(entry, header, size, kOffDirNameLength, kOffDirName)) return 0;
      entry->attributes = LoadLe32(header + kOffDirAttributes);
      {
        uint32_t timeAt = kOffDirName + LoadLe16(header + kOffDirNameLength);
        entry->dosDateTime = size >= timeAt + kDirTimeSize ? LoadLe32(header + timeAt) : 0;
      }
      entry->isEntry = 1;
      break;
    default:
      break;
  }

  // Extension chains follow entries and skipped blocks, never recovery or main headers.
  if (type != kBlockRecovery && type != kBlockMain &&
      !ReadExtensionChain(flags, &headerSize, entry))
    return 0;
  if ((type == kBlockFile || type == kBlockDir) && (flags & FHF_COMMENT)) {
    headerSize += ReadCommentBlock(h, -1, entry);
    // Leave the file at the entry's packed data even when the comment block was damaged.
    FileSeek(h, (int64_t)(entry->headerOffset + headerSize), kSeekFromStart);
  }
  entry->headerSize = (uint32_t)headerSize;

  // The next block starts behind the header and its data; the header must lie inside the file.
  // A file entry whose data runs past the end of the file is still handed out, so that it can be
  // extracted as far as its data goes (its copy or decoder then fails); the cursor stops at the
  // end of the file, where the missing end block ends the walk with 9964.
  int64_t fileSize = FileGetSize(h);
  uint64_t next = state.cursor + headerSize;
  if (fileSize < 0 || next > (uint64_t)fileSize) {
    state.errorCode = fileSize < 0 ? kErrorFileAccess : kErrorBadData;
    return 0;
  }
  if (dataToSkip > (uint64_t)fileSize - next) {
    if (type != kBlockFile) {
      state.errorCode = kErrorBadData;
      return 0;
    }
    dataToSkip = (uint64_t)fileSize - next;
  }
  state.cursor = next + dataToSkip;
  return 1;
}
