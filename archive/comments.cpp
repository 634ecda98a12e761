// Comment blocks: the archive comment behind the main header and the comments of entries.
//
// A comment block ('C') holds its text inside the header: HeaderSize - 13 bytes, at most 8179
// (HeaderSize is at most 8192). The text is ANSI, OEM (FHF_OEM_TEXT, converted to ANSI here) or
// UTF-16LE (FHF_UNICODE_TEXT, converted to ANSI; its length counts characters).
#include <stdlib.h>
#include <string.h>

#include "archive/archive_reader.h"

uint32_t ArchiveReader::ReadCommentBlock(FileHandle h, int64_t offset, EntryInfo* entry) {
  if (offset >= 0 && FileSeek(h, offset, kSeekFromStart) < 0) {
    state.errorCode = kErrorFileAccess;
    return 0;
  }
  uint8_t* header = state.headerBuffer;
  uint32_t diskSize = 0;
  if (!header) {
    state.errorCode = kErrorMemory;
    return 0;
  }
  if (!ReadBlockHeader(header, &diskSize, h, state.headersEncrypted)) {
    // The flag announced a comment block; a file that ends here is damaged.
    if (!state.errorCode) state.errorCode = kErrorBadData;
    return 0;
  }
  uint32_t size = LoadLe16(header + kOffHeaderSize);
  char* text = nullptr;
  uint32_t length = 0;
  if (size != kCommentHeaderFixed) {
    if (header[kOffType] != kBlockComment || size > kMaxCommentBlock ||
        size < kCommentHeaderFixed) {
      state.errorCode = kErrorBadData;
      return 0;
    }
    uint32_t flags = LoadLe16(header + kOffFlags);
    uint32_t bytes = size - kCommentHeaderFixed;
    text = (char*)calloc(size, 1);
    if (!text) {
      state.errorCode = kErrorMemory;
      return 0;
    }
    if (flags & FHF_OEM_TEXT) {
      memcpy(text, header + kOffCommentText, bytes);
      OemToAnsiInPlace(text, (int)bytes);
      length = bytes;
    } else if (flags & FHF_UNICODE_TEXT) {
      Utf16ToAnsi(header + kOffCommentText, (int)bytes, text, (int)bytes + 1);
      length = bytes / 2;
    } else {
      memcpy(text, header + kOffCommentText, bytes);
      length = bytes;
    }
  }
  if (entry) {
    ReleaseEntryComment(entry);
    entry->commentText = text;
    entry->commentLength = (int32_t)length;
  } else {
    free(state.archiveComment);
    state.archiveComment = text;
    state.archiveCommentLength = length;
  }
  return diskSize;
}
