// Finding the main header inside a file.
#include <gtest/gtest.h>

#include "tests/archive/archive_bytes.h"

using namespace testbytes;

namespace {

// filler bytes, then an archive with one stored file.
Bytes ArchiveAt(size_t offset, const Bytes& filler = {}) {
  Bytes b = filler;
  b.resize(offset, 0x5A);
  Bytes a = Cat({Main(), StoredFile("a.txt", "hello"), End()});
  b.insert(b.end(), a.begin(), a.end());
  return b;
}

TEST(FindArchiveStart, FindsTheMainHeaderOnlyWithinTheFirst128KiB) {
  struct Case {
    size_t offset;
    uint32_t error;
  } cases[] = {
      {0, 0},
      {120000, 0},
      {131047, 0},           // the last position whose 25-byte header ends at 131072
      {131048, kErrorNoArchive},
      {140000, kErrorNoArchive},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::string path = dir.Write("a.orx", ArchiveAt(c.offset));
    ListResult r = ListArchive(path);
    EXPECT_EQ(r.openError, c.error);
    if (!c.error) {
      ASSERT_EQ(r.entries.size(), 1u);
      EXPECT_EQ(r.entries[0].name, "a.txt");
    }
  }
}

TEST(FindArchiveStart, PassesOverFalseMarkersAndBadChecks) {
  Bytes good = Main();
  Bytes inverted = good;  // the standard CRC-32 (inverted register) is not the header check
  uint32_t standard = ~Crc32Update(0xFFFFFFFFu, good.data() + 2, good.size() - 2);
  inverted[0] = (uint8_t)standard;
  inverted[1] = (uint8_t)(standard >> 8);
  ASSERT_NE(inverted[0] | (inverted[1] << 8), good[0] | (good[1] << 8));
  Bytes notR = good;
  notR[2] = 'Q';
  notR = Seal(notR);
  const char* marker = "xx-orx-yy";

  struct Case {
    const char* what;
    Bytes prefix;
  } cases[] = {
      {"marker in plain data", Bytes(marker, marker + 9)},
      {"marker at offset 2 (p < 7)", Bytes{'a', 'b', '-', 'o', 'r', 'x', '-'}},
      {"inverted CRC", inverted},
      {"type is not R", notR},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Cat({c.prefix, Main(), StoredFile("b.txt", "x"), End()});
    ListResult r = ListArchive(dir.Write("a.orx", file));
    ASSERT_EQ(r.openError, 0u);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].name, "b.txt");

    // Alone, the false candidate is no archive at all.
    Bytes alone = c.prefix;
    alone.resize(alone.size() + 40, 0);
    EXPECT_EQ(ListArchive(dir.Write("b.orx", alone)).openError, kErrorNoArchive);
  }
}

// A main header must lie whole inside the searched region: the same valid 40-byte header is
// found at 131032 but not at 131040, where it would end at 131080.
TEST(FindArchiveStart, HeaderMustEndInsideTheRegion) {
  Bytes big = Start('R', 0);
  const char* m = "-orx-";
  big.insert(big.end(), m, m + 5);
  big.resize(40, 0);
  big = Seal(big);
  TempDir dir;
  for (size_t offset : {size_t(131032), size_t(131040)}) {
    Bytes file(offset, 0x11);
    file.insert(file.end(), big.begin(), big.end());
    Bytes rest = Cat({StoredFile("a", "1"), End()});
    file.insert(file.end(), rest.begin(), rest.end());
    ListResult r = ListArchive(dir.Write("a.orx", file));
    EXPECT_EQ(r.openError, offset == 131032 ? 0u : kErrorNoArchive) << offset;
  }
}

TEST(FindArchiveStart, TinyAndMissingFiles) {
  TempDir dir;
  EXPECT_EQ(ListArchive(dir.Write("empty.orx", {})).openError, kErrorNoArchive);
  EXPECT_EQ(ListArchive(dir.Write("short.orx", Bytes(17, '-'))).openError, kErrorNoArchive);
  // A path that names no file is a new archive: nothing is read and nothing fails.
  ArchiveReader reader;
  std::string missing = TempDir::Inner(dir.path() + "/missing.orx");
  EXPECT_EQ(reader.OpenArchive(missing.c_str()), 0u);
  EXPECT_EQ(reader.state.newArchive, 1u);
  reader.CloseArchive();
  EXPECT_EQ(reader.state.newArchive, 0u);
}

TEST(FindArchiveStart, TakesOverTheMainHeaderFlags) {
  TempDir dir;
  Bytes file = Cat({Main(MHF_SOLID | MHF_MULTIVOLUME | MHF_LAST_VOLUME | MHF_ENCRYPTED | MHF_SIGNED),
                    StoredFile("a", "1"), End()});
  ArchiveReader reader;
  std::string path = dir.Write("a.orx", file);
  reader.OpenArchive(path.c_str());
  EXPECT_EQ(reader.GetError(), 0u);
  EXPECT_EQ(reader.state.solid, 1u);
  EXPECT_EQ(reader.state.multiVolume, 1u);
  EXPECT_EQ(reader.state.lastVolume, 1u);
  EXPECT_EQ(reader.state.encryptionKind, kCipherArchive);
  EXPECT_EQ(reader.state.isSigned, 1u);
  EXPECT_EQ(reader.state.hasComment, 0u);
  EXPECT_EQ(reader.state.mainHeaderSize, 25u);
  EXPECT_EQ(reader.state.firstEntryOffset, 25u);
  // The archive file is closed again after opening.
  EXPECT_EQ(reader.state.archiveHandle, kInvalidFile);
}

}  // namespace
