// Reading blocks: layouts, comments, skipped blocks, names, and hostile headers.
#include <gtest/gtest.h>

#include "tests/archive/archive_bytes.h"

using namespace testbytes;

namespace {

TEST(ReadHeader, LargeEntriesTakeSizesAndNameFromTheirOwnOffsets) {
  File large;
  large.name = "big.bin";
  large.flags = FHF_LARGE;
  large.packed = 3;
  large.unpacked = 0x500000003ull;  // 20 GiB + 3: the high half at offset 37
  Bytes h = FileHeader(large);
  // 43 fixed bytes, then the 7 characters of the name without a NUL.
  ASSERT_EQ(h.size(), 43u + 7);
  EXPECT_EQ(h[41], 7);  // name length at 41, name at 43
  EXPECT_EQ(h[43], 'b');
  File small;
  small.name = "s.txt";
  small.packed = small.unpacked = 2;
  Bytes hs = FileHeader(small);
  EXPECT_EQ(hs[33], 5);  // name length at 33, name at 35
  EXPECT_EQ(hs[35], 's');

  TempDir dir;
  Bytes file = Cat({Main(), h, Bytes{'a', 'b', 'c'}, hs, Bytes{'x', 'y'}, End()});
  // The second entry is found only if the reader steps over exactly 3 bytes of data, so its name
  // and size also confirm the packed size taken from the first header.
  ListResult r = ListArchive(dir.Write("a.orx", file));
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].name, "big.bin");
  EXPECT_EQ(r.entries[0].packed, 3u);
  EXPECT_EQ(r.entries[0].unpacked, 0x500000003ull);
  EXPECT_EQ(r.entries[1].name, "s.txt");
  EXPECT_EQ(r.entries[1].packed, 2u);

  // Without the flag, the bytes at 33..40 are no sizes: a header with FHF_LARGE cleared but the
  // same layout reads its name length from 33 (the packed high half, 0) and so has an empty name.
  Bytes cleared = h;
  cleared[3] &= (uint8_t)~FHF_LARGE;
  // The changed flag no longer fits the stored header check. Without sealing again the header
  // would be refused as damaged before its layout mattered.
  cleared = Seal(cleared);
  std::string path = dir.Write("b.orx", Cat({Main(), cleared, Bytes{'a', 'b', 'c'}}));
  ArchiveReader reader;
  reader.OpenArchive(path.c_str());
  // ReadNextHeader is driven by hand here, because the listing would not show an entry with an
  // empty name. It works on the handle and cursor in the state, so both are set first;
  // firstEntryOffset is known only after OpenArchive.
  reader.state.archiveHandle = FileOpen(path.c_str(), "rb");
  reader.state.cursor = reader.state.firstEntryOffset;
  char name[kPathSize];
  EntryInfo e;
  InitEntryInfo(&e, name);
  ASSERT_EQ(reader.ReadNextHeader(&e), 1);
  EXPECT_STREQ(e.name, "");
  EXPECT_EQ(e.nameLength, 0u);
  // Only the low 32 bits of 0x500000003 are left, because the high half at 37 is no longer read as
  // part of the size. The header still takes 50 bytes, as its HeaderSize was not changed.
  EXPECT_EQ(e.unpackedSize, 3u);
  EXPECT_EQ(e.headerSize, 50u);
  FileClose(reader.state.archiveHandle);
  // The test has closed this handle itself, so the state must not hold it any longer when
  // CloseArchive runs.
  reader.state.archiveHandle = kInvalidFile;
  reader.CloseArchive();
}

// A comment block has 13 bytes in front of its text, and HeaderSize counts both: 8179 characters
// give 8192, one more gives 8193 and is refused. The text comes back in one 8-bit encoding
// whatever the block used, so OEM 0x82 and UTF-16 0x00E9 both end up as 0xE9.
TEST(ReadHeader, ArchiveCommentSizesAndEncodings) {
  struct Case {
    const char* what;
    Bytes comment;
    uint32_t error;
    std::string text;
  } cases[] = {
      {"HeaderSize 13 is empty", Comment(""), 0, ""},
      {"ANSI", Comment("caf\xE9"), 0, "caf\xE9"},
      {"OEM 0x82 is e acute", Comment(std::string("caf\x82"), FHF_OEM_TEXT), 0, "caf\xE9"},
      {"UTF-16LE", Comment(Bytes{'h', 0, 0xE9, 0, '!', 0}, FHF_UNICODE_TEXT), 0, "h\xE9!"},
      {"HeaderSize 8192 is the largest", Comment(std::string(8179, 'c')), 0, std::string(8179, 'c')},
      {"HeaderSize 8193 is invalid", Comment(std::string(8180, 'c')), kErrorBadData, ""},
      {"not a comment block", Raw('Q', 0, 20), kErrorBadData, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MHF_COMMENT in the main header announces the comment block directly behind it.
    Bytes file = Cat({Main(MHF_COMMENT), c.comment, StoredFile("a", "1"), End()});
    ListResult r = ListArchive(dir.Write("a.orx", file));
    // The comment is read while the archive is opened, so a bad one shows up in openError and no
    // entries are there to compare.
    EXPECT_EQ(r.openError, c.error);
    if (!c.error) {
      EXPECT_EQ(r.archiveComment, c.text);
      ASSERT_EQ(r.entries.size(), 1u);
      // The bit is expected for the empty comment too: it tells that a block is present, not that
      // there is text.
      EXPECT_EQ(r.info.comments & 1, 1u);
    }
  }
}

TEST(ReadHeader, EntryCommentsAndExtensionChainsCountIntoTheHeaderSize) {
  File f;
  f.name = "a.txt";
  f.flags = FHF_EXTRA | FHF_COMMENT;
  f.packed = f.unpacked = 3;
  f.crc = Crc32Update(0xFFFFFFFFu, "abc", 3);
  Bytes h = FileHeader(f);
  // FHF_EXTRA in a block says that another one follows. The file header leads to ext1, ext1 leads
  // to ext2, and ext2 without the flag ends the chain. The entry's comment comes after the chain,
  // in front of the packed data.
  Bytes ext1 = Raw('e', FHF_EXTRA, 5);
  Bytes ext2 = Raw('f', 0, 9);
  Bytes comment = Comment("note");
  TempDir dir;
  Bytes file = Cat({Main(), h, ext1, ext2, comment, Bytes{'a', 'b', 'c'}, DirHeader("d", FHF_COMMENT),
                    Comment("dir note"), End()});
  std::string path = dir.Write("a.orx", file);

  ArchiveReader reader;
  reader.OpenArchive(path.c_str());
  ASSERT_EQ(reader.GetError(), 0u);
  reader.state.archiveHandle = FileOpen(path.c_str(), "rb");
  reader.state.cursor = reader.state.firstEntryOffset;
  char name[kPathSize];
  EntryInfo e;
  InitEntryInfo(&e, name);
  ASSERT_EQ(reader.ReadNextHeader(&e), 1);
  // The chain and the comment count as header, so headerOffset plus headerSize is the place where
  // the packed data starts.
  EXPECT_EQ(e.headerSize, h.size() + ext1.size() + ext2.size() + comment.size());
  // Main() takes 25 bytes, and the first entry follows at once.
  EXPECT_EQ(e.headerOffset, 25u);
  ASSERT_NE(e.commentText, nullptr);
  EXPECT_STREQ(e.commentText, "note");
  EXPECT_EQ(e.commentLength, 4);
  // The file position is at the packed data.
  char data[3];
  EXPECT_EQ(FileRead(data, 3, reader.state.archiveHandle), 3);
  EXPECT_EQ(std::string(data, 3), "abc");
  // The same record is filled again, so name and comment of the first entry have to be checked
  // before this call. The directory has a comment but no data, and the block behind it is the end
  // block, for which the next call returns 0.
  ASSERT_EQ(reader.ReadNextHeader(&e), 1);
  EXPECT_STREQ(e.name, "d");
  EXPECT_STREQ(e.commentText, "dir note");
  EXPECT_EQ(reader.ReadNextHeader(&e), 0);
  EXPECT_EQ(reader.GetError(), 0u);
  // The comment text is held by the record, so whoever called ReadNextHeader releases it when
  // done.
  ReleaseEntryComment(&e);
  FileClose(reader.state.archiveHandle);
  reader.state.archiveHandle = kInvalidFile;
  reader.CloseArchive();
}

TEST(ReadHeader, SkippedBlocks) {
  TempDir dir;
  // An unknown block is stepped over by its HeaderSize alone: bytes behind it are read as the
  // next block, here a file entry.
  Bytes unknown = Raw('Q', 0, 30);
  // Recovery data: (B * 256 + A) * 2 bytes, here A = 10, B = 1: 532 bytes.
  Bytes recovery = Recovery(77, 10, 1);
  Bytes file = Cat({Main(), unknown, StoredFile("a", "1"), recovery, Bytes(532, 0xEE),
                    StoredFile("b", "22"), Raw('Z', FHF_EXTRA, 3), Raw('z', 0, 4),
                    StoredFile("c", "333"), End(), StoredFile("after-end", "4")});
  ListResult r = ListArchive(dir.Write("a.orx", file));
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].name, "a");
  EXPECT_EQ(r.entries[1].name, "b");
  EXPECT_EQ(r.entries[2].name, "c");
  EXPECT_EQ(r.info.recoveryValue, 77u);

  // One byte less of recovery data and the next "header" is shifted: damaged.
  Bytes shifted = Cat({Main(), StoredFile("a", "1"), recovery, Bytes(531, 0xEE), StoredFile("b", "22")});
  EXPECT_EQ(ListArchive(dir.Write("b.orx", shifted)).error, kErrorBadData);

  // Every writer ends the blocks with an end block: an archive that ends after an entry's data
  // was cut short (entries may be missing). What is there is listed, and the listing fails.
  Bytes noEnd = Cat({Main(), StoredFile("a", "1"), StoredFile("b", "22")});
  ListResult r3 = ListArchive(dir.Write("c.orx", noEnd));
  EXPECT_EQ(r3.error, kErrorBadData);
  EXPECT_EQ(r3.entries.size(), 2u);

  // A signature block ends the entries too, and its position is kept.
  Bytes sig = Raw('A', 0, kSignatureBlockSize - 7);
  Bytes signedFile = Cat({Main(), StoredFile("a", "1"), sig, StoredFile("b", "2")});
  std::string path = dir.Write("d.orx", signedFile);
  ArchiveReader reader;
  reader.OpenArchive(path.c_str());
  ItemList* in = reader.CreateList(kListMasks);
  reader.AddMask(in, "*.*");
  ItemList* out = reader.CreateList(kListEntries);
  reader.ListEntries(in, nullptr, out);
  EXPECT_EQ(reader.GetError(), 0u);
  EXPECT_EQ(out->count, 1u);
  EXPECT_EQ(reader.state.signatureSeen, 1u);
  EXPECT_EQ(reader.state.signatureOffset, 25u + 35 + 1 + 1);
  reader.DestroyList(in);
  reader.DestroyList(out);
  reader.CloseArchive();
}

TEST(ReadHeader, StoredNamesCannotLeaveTheTargetFolder) {
  std::string longName(300, 'n');
  struct Case {
    std::string stored;
    std::string read;
    uint16_t flags;
  } cases[] = {
      {"C:\\dir\\a.txt", "dir\\a.txt", 0},
      {"C:/dir/a.txt", "dir\\a.txt", 0},
      {"\\\\server\\share\\a.txt", "a.txt", 0},
      {"//server/share/a.txt", "a.txt", 0},
      {"dir/b.txt", "dir\\b.txt", 0},
      {"a/../../x", "a\\x", 0},
      {"..\\..\\etc\\passwd", "etc\\passwd", 0},
      {"./a/./b/.", "a\\b", 0},
      {"\\rooted\\c", "rooted\\c", 0},
      {"a//b\\\\c", "a\\b\\c", 0},
      {"...\\x", "...\\x", 0},  // three dots name a file, not a parent
      {"..", "", 0},
      {longName, std::string(271, 'n'), 0},
      {"\x82t\x82", "\xE9t\xE9", FHF_OEM_TEXT},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    for (const Bytes& entry : {StoredFile(c.stored, "x", c.flags), DirHeader(c.stored, c.flags)}) {
      ListResult r = ListArchive(dir.Write("a.orx", Cat({Main(), entry, End()})));
      ASSERT_EQ(r.error, 0u);
      // A name with nothing left is not listed: the listing takes an entry whose name repeats
      // the previous one (initially empty) for the continuation of a split file.
      ASSERT_EQ(r.entries.size(), c.read.empty() ? 0u : 1u);
      if (!c.read.empty()) {
        EXPECT_EQ(r.entries[0].name, c.read);
      }
    }
  }
}

TEST(ReadHeader, ContinuedEntryInTheFirstVolumeIs9951) {
  TempDir dir;
  // The flag is on the second entry because opening already reads the first header. This way the
  // archive opens, and the listing fails with "a" already in it.
  Bytes file = Cat({Main(MHF_MULTIVOLUME), StoredFile("a", "1"), StoredFile("b", "2", FHF_FROM_PREV_VOLUME)});
  ListResult r = ListArchive(dir.Write("a.orx", file));
  EXPECT_EQ(r.error, kErrorVolumeOrder);
  EXPECT_EQ(r.entries.size(), 1u);
}

// Headers built to mislead: each must end with 9964 or 5, without reading outside the header
// buffer or the file, and without looping.
TEST(ReadHeader, HostileHeaders) {
  File f;
  f.name = "a.txt";
  f.packed = f.unpacked = 1;
  Bytes good = FileHeader(f);

  auto withSize = [](Bytes h, uint16_t size) {
    h[5] = (uint8_t)size;
    h[6] = (uint8_t)(size >> 8);
    return Seal(h, size);
  };
  auto withNameLength = [](Bytes h, uint32_t offset, uint16_t length) {
    h[offset] = (uint8_t)length;
    h[offset + 1] = (uint8_t)(length >> 8);
    return Seal(h);
  };
  File largeFile = f;
  largeFile.flags = FHF_LARGE;
  Bytes large = FileHeader(largeFile);
  File huge = f;
  huge.flags = FHF_LARGE;
  huge.packed = 0x7FFFFFFFFFFFFFFFull;
  File past = f;
  past.packed = 1000;
  Bytes recovery = Recovery(1, 1, 1);

  // listed: the hostile entry is listed all the same. A file entry whose data runs past the end
  // of the file is (it can be extracted as far as its data goes; the end of the file behind it is
  // the damage), and so is an entry whose comment block is damaged. opens: as the first block,
  // the opening passes and the listing fails.
  struct Case {
    const char* what;
    Bytes blocks;
    uint32_t error;
    bool listed = false;
    bool opens = false;
  } cases[] = {
      {"HeaderSize 0", withSize(Start('D', 0), 0), kErrorBadData},
      {"HeaderSize 6", withSize(Start('D', 0), 6), kErrorBadData},
      {"file header below 35", Seal(Bytes(good.begin(), good.begin() + 30)), kErrorBadData},
      {"large file header below 43", Seal(Bytes(large.begin(), large.begin() + 40)), kErrorBadData},
      {"directory header below 13", Seal(Bytes{0, 0, 'V', 0, 0, 0, 0, 0x10, 0, 0, 0}), kErrorBadData},
      {"recovery header below 32", Seal(Bytes(recovery.begin(), recovery.begin() + 20)), kErrorBadData},
      {"name length beyond the header", withNameLength(good, 33, 200), kErrorBadData},
      {"large name length beyond", withNameLength(large, 41, 0xFFFF), kErrorBadData},
      {"dir name length beyond", withNameLength(DirHeader("abc"), 11, 4), kErrorBadData},
      {"packed size past the end", Cat({FileHeader(past), Bytes(10, 0)}), kErrorBadData, true, true},
      {"packed size near 2^63", Cat({FileHeader(huge), Bytes(1, 0)}), kErrorBadData, true, true},
      {"recovery data past the end", Recovery(0, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull),
       kErrorBadData},
      {"recovery counts that overflow", Recovery(0, 1ull << 62, 1ull << 56), kErrorBadData},
      {"extension chain without end", Cat({Raw('Q', FHF_EXTRA, 0), Raw('Q', FHF_EXTRA, 0), Raw('Q', FHF_EXTRA, 0)}),
       kErrorBadData},
      {"entry chain without end", Cat({Seal([&] { Bytes h = good; h[4] |= FHF_EXTRA >> 8; return h; }()),
                                       Raw('Q', FHF_EXTRA, 0)}),
       kErrorBadData},
      {"comment flag with no comment", Cat({Seal([&] { Bytes h = good; h[3] |= FHF_COMMENT; return h; }())}),
       kErrorBadData, true},
      // A header that the file ends inside is damage, not a failed read.
      {"header cut short", Bytes(good.begin(), good.begin() + 20), kErrorBadData},
      {"header of 3 bytes", Bytes{1, 2, 3}, kErrorBadData},
      {"bad header check", [&] { Bytes h = good; h[20] ^= 1; return h; }(), kErrorBadData},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Cat({Main(), StoredFile("first", "1"), c.blocks});
    ListResult r = ListArchive(dir.Write("a.orx", file));
    EXPECT_EQ(r.openError, 0u);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.entries.size(), c.listed ? 2u : 1u);
    // Hostile data as the very first block fails the opening itself.
    ListResult r2 = ListArchive(dir.Write("b.orx", Cat({Main(), c.blocks})));
    EXPECT_EQ(r2.openError, c.opens ? 0u : c.error);
    if (c.opens) {
      EXPECT_EQ(r2.error, c.error);
    }
  }
}

}  // namespace

namespace {

// A permission record: version, then the mode, as the body of a 'P' header of size bytes.
Bytes Permissions(uint8_t version, uint32_t mode, size_t size = 10, uint16_t flags = 0) {
  Bytes h = Start('P', flags);
  h.push_back(version);
  Put16(h, mode);
  h.resize(size, 0);
  return Seal(h);
}

}  // namespace

// A permission record in an entry's extension chain gives it its permissions; one that cannot
// be trusted gives none, and a record never carries over to another block or entry.
TEST(ReadHeader, PermissionRecords) {
  struct Case {
    const char* what;
    Bytes chain;  // behind an entry header with FHF_EXTRA
    uint32_t mode;
  } cases[] = {
      {"0755", Permissions(1, 0755), kModeGiven | 0755},
      {"0: a folder closed to all", Permissions(1, 0), kModeGiven},
      {"the special bits are read as they are", Permissions(1, 07777), kModeGiven | 07777},
      {"a later version", Permissions(2, 0755), 0},
      {"a bit no mode has", Permissions(1, 0100755), 0},
      {"cut inside the mode", Permissions(1, 0755, 9), 0},
      {"longer, as a later version may be", Permissions(1, 0640, 16), kModeGiven | 0640},
      {"after another extension", Cat({Raw('e', FHF_EXTRA, 4), Permissions(1, 0700)}),
       kModeGiven | 0700},
      {"the later of two", Cat({Permissions(1, 0700, 10, FHF_EXTRA), Permissions(1, 0500)}),
       kModeGiven | 0500},
      {"another type", Raw('Q', 0, 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    f.name = "f";
    f.flags = FHF_EXTRA;
    f.packed = f.unpacked = 1;
    f.crc = Crc32Update(0xFFFFFFFFu, "x", 1);
    TempDir dir;
    Bytes file = Cat({Main(), Raw('Q', FHF_EXTRA, 2), Permissions(1, 0777),  // not an entry
                      FileHeader(f), c.chain, Bytes{'x'}, DirHeader("d", FHF_EXTRA), c.chain,
                      StoredFile("plain", "p"), End()});
    std::string path = dir.Write("a.orx", file);
    ArchiveReader reader;
    reader.OpenArchive(path.c_str());
    ASSERT_EQ(reader.GetError(), 0u);
    reader.state.archiveHandle = FileOpen(path.c_str(), "rb");
    reader.state.cursor = reader.state.archiveStart + reader.state.mainHeaderSize;
    char name[kPathSize];
    EntryInfo e;
    InitEntryInfo(&e, name);
    ASSERT_EQ(reader.ReadNextHeader(&e), 1);
    EXPECT_EQ(e.isEntry, 0u);
    EXPECT_EQ(e.posixMode, 0u);
    for (const char* entry : {"f", "d"}) {
      ASSERT_EQ(reader.ReadNextHeader(&e), 1);
      EXPECT_STREQ(e.name, entry);
      EXPECT_EQ(e.posixMode, c.mode) << entry;
    }
    ASSERT_EQ(reader.ReadNextHeader(&e), 1);
    EXPECT_STREQ(e.name, "plain");
    EXPECT_EQ(e.posixMode, 0u);
    EXPECT_EQ(reader.ReadNextHeader(&e), 0);
    EXPECT_EQ(reader.GetError(), 0u);
    FileClose(reader.state.archiveHandle);
    reader.state.archiveHandle = kInvalidFile;
    reader.CloseArchive();
  }
}
