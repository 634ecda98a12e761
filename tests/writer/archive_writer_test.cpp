// The archive writer, checked through the reader: what it writes must read back as written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "tests/archive/archive_bytes.h"
#include "writer/archive_writer.h"
#include "writer/dos_date_time.h"
#include "writer/lz_entry_encoder.h"
#include "writer/stored_header.h"
#include "writer/volume_writer.h"

using namespace testbytes;

namespace {

// The seed fixes the sequence, so a failing test fails again with the same bytes. Such data also
// gives an encoder nothing to shrink, which the compression test uses.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)rng();
  return v;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

FileEntryInput MemoryFile(const std::string& name, std::vector<uint8_t> data) {
  FileEntryInput f;
  f.name = name;
  f.data = std::move(data);
  f.dosDateTime = 0x5A210000u;
  return f;
}

// Every part of every volume, read with the reader's own header walk.
struct Part {
  std::string volume, name;
  uint32_t flags;
  // packed counts only the bytes in this part, while unpacked is the size of the whole file,
  // repeated in every part.
  uint64_t packed, unpacked;
  uint32_t crc;
  std::vector<uint8_t> data;
};

// Walks the volumes one at a time: open, find the start, read each entry header with its packed
// bytes, close, then let the reader move to the next volume. A file split over several volumes
// gives one Part per volume, unlike ListArchive, which reports it as one entry.
std::vector<Part> ReadParts(const std::string& firstVolume) {
  std::vector<Part> parts;
  ArchiveReader reader;
  std::string inner = TempDir::Inner(firstVolume);
  reader.OpenArchive(inner.c_str());
  EXPECT_EQ(reader.GetError(), 0u);
  reader.state.laterVolume = 1;
  for (;;) {
    reader.state.archiveHandle = FileOpen(reader.state.archivePath, "rb");
    uint64_t start;
    uint32_t size;
    EXPECT_EQ(reader.FindArchiveStart(reader.state.archiveHandle, &start, &size), 1);
    // The header walk starts at the cursor, so it has to be placed behind the main header before
    // the first ReadNextHeader of each volume.
    reader.state.cursor = start + size;
    char name[kPathSize];
    EntryInfo e;
    InitEntryInfo(&e, name);
    while (reader.ReadNextHeader(&e)) {
      if (!e.isEntry) continue;
      Part p{reader.state.archivePath, e.name, e.flags, e.packedSize, e.unpackedSize, e.dataCrc, {}};
      p.data.resize(e.packedSize);
      // Relies on ReadNextHeader leaving the file position at the first packed byte of the entry.
      // An entry without data is not read at all.
      if (e.packedSize) FileRead(p.data.data(), (uint32_t)e.packedSize, reader.state.archiveHandle);
      parts.push_back(p);
    }
    ReleaseEntryComment(&e);
    FileClose(reader.state.archiveHandle);
    // The handle is closed, so it is marked invalid before NextVolume or CloseArchive look at the
    // reader's state.
    reader.state.archiveHandle = kInvalidFile;
    EXPECT_EQ(reader.GetError(), 0u);
    // NextVolume is called only when the archive has volumes and this was not the last one. If it
    // fails, the parts collected so far are returned.
    if (!reader.state.multiVolume || reader.state.lastVolume || !reader.NextVolume(0)) break;
  }
  reader.CloseArchive();
  return parts;
}

TEST(ArchiveWriter, SplitFilesAcrossVolumes) {
  TempDir dir;
  std::string path = dir.path() + "/data.orx";
  std::vector<uint8_t> big = RandomBytes(10000, 1);
  WriterOptions o;
  o.volumeSize = 3000;
  {
    ArchiveWriter w(path, o);
    w.AddFile(MemoryFile("small.txt", {'h', 'i'}));
    w.AddFile(MemoryFile("dir/big.bin", big));
    w.AddFile(MemoryFile("after.txt", {'x'}));
    WriterSummary s = w.Finish();
    ASSERT_EQ(s.volumes.size(), 4u);
    for (const std::string& v : s.volumes) EXPECT_LE(ReadWhole(v).size(), 3000u) << v;
    EXPECT_EQ(s.volumes[1], dir.path() + "/data.001");
    EXPECT_EQ(s.volumes[3], dir.path() + "/data.003");
  }

  std::vector<Part> parts = ReadParts(path);
  std::vector<uint8_t> joined;
  uint32_t wholeCrc = Crc32Update(0xFFFFFFFFu, big.data(), big.size());
  size_t bigParts = 0;
  for (size_t i = 0; i < parts.size(); i++) {
    const Part& p = parts[i];
    if (p.name != "dir\\big.bin") continue;
    bool first = bigParts++ == 0;
    bool last = !(p.flags & FHF_TO_NEXT_VOLUME);
    EXPECT_EQ((p.flags & FHF_FROM_PREV_VOLUME) != 0, !first) << i;
    EXPECT_EQ(p.unpacked, big.size());  // every part carries the whole size
    if (last) {
      EXPECT_EQ(p.crc, wholeCrc);
    }
    joined.insert(joined.end(), p.data.begin(), p.data.end());
    if (!first) {  // a continuation opens its volume
      EXPECT_NE(p.volume, parts[i - 1].volume);
    }
  }
  EXPECT_GE(bigParts, 4u);
  EXPECT_EQ(joined, big);

  ListResult r = ListArchive(TempDir::Inner(path));
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[1].name, "dir\\big.bin");
  EXPECT_EQ(r.entries[1].packed, big.size());
  EXPECT_EQ(r.entries[2].name, "after.txt");
  EXPECT_EQ(r.info.multiVolume, 1u);
}

// A file entry's header is built once per part: its size is worked out beforehand from the
// name and the layout alone, and a stored file's CRC is put in after its data. Both must agree
// with the header as the builder makes it, in the clear and enciphered.
TEST(ArchiveWriter, HeaderSizesAndTheLateCrcAgreeWithTheBuiltHeader) {
  for (bool large : {false, true}) {
    for (size_t nameLength : {1u, 5u, 6u, 13u, 300u}) {
      FileHeaderFields f;
      f.name.assign(nameLength, 'n');
      f.flags = large ? FHF_LARGE : 0;
      f.packedSize = 77;
      f.unpackedSize = 99;
      f.dataCrc = 0x11111111u;
      std::vector<uint8_t> header = BuildFileHeader(f);
      SCOPED_TRACE("large " + std::to_string(large) + ", name of " + std::to_string(nameLength));
      EXPECT_EQ(FileHeaderSize(nameLength, large), header.size());
      for (const std::optional<std::string>& password :
           {std::optional<std::string>(), std::optional<std::string>("pw")})
        EXPECT_EQ(StoredHeaderSize(header.size(), password), StoredHeader(header, password).size());
      SetFileHeaderDataCrc(header, 0xCAFEF00Du);
      f.dataCrc = 0xCAFEF00Du;
      EXPECT_EQ(header, BuildFileHeader(f));
    }
  }
}

// A stored file copied from disk across volumes: each part's header is written before its data
// and completed after it with the CRC of the file so far, and every volume but the last is
// filled to the byte (a header size worked out wrong would leave a gap or overrun).
TEST(ArchiveWriter, StoredFilesFromDiskFillEveryVolume) {
  for (const std::optional<std::string>& password :
       {std::optional<std::string>(), std::optional<std::string>("h")}) {
    SCOPED_TRACE(password ? "headers enciphered" : "headers in the clear");
    TempDir dir;
    std::vector<uint8_t> big = RandomBytes(20000, 7);
    std::string source = dir.path() + "/big.bin";
    WriteWhole(source, big);
    std::string path = dir.path() + "/data.orx";
    WriterOptions o;
    o.volumeSize = 4000;
    o.headerPassword = password;
    WriterSummary s;
    {
      ArchiveWriter w(path, o);
      FileEntryInput f;
      f.name = "big.bin";
      f.diskPath = source;
      w.AddFile(f);
      s = w.Finish();
    }
    ASSERT_GE(s.volumes.size(), 6u);
    for (size_t i = 0; i + 1 < s.volumes.size(); i++)
      EXPECT_EQ(ReadWhole(s.volumes[i]).size(), o.volumeSize) << s.volumes[i];
    EXPECT_LE(ReadWhole(s.volumes.back()).size(), o.volumeSize);
    if (password) continue;  // the parts are read back in the clear only
    std::vector<Part> parts = ReadParts(path);
    ASSERT_EQ(parts.size(), s.volumes.size());
    std::vector<uint8_t> joined;
    for (const Part& p : parts) {
      joined.insert(joined.end(), p.data.begin(), p.data.end());
      EXPECT_EQ(p.crc, Crc32Update(0xFFFFFFFFu, joined.data(), joined.size())) << p.volume;
    }
    EXPECT_EQ(joined, big);
  }
}

// A volume's recovery record is the XOR of its bytes in 512-byte stripes, up to the record: of
// the bytes as they end up, also where the writer put some back (a stored file's header gets its
// CRC once the data is read; the last volume's main header its MHF_LAST_VOLUME).
TEST(ArchiveWriter, RecoveryParityCoversEveryVolumeAsWritten) {
  for (uint64_t volumeSize : {uint64_t(0), uint64_t(5000)}) {
    SCOPED_TRACE(volumeSize ? "volumes" : "one file");
    TempDir dir;
    std::vector<uint8_t> big = RandomBytes(18000, 11);
    std::string source = dir.path() + "/big.bin";
    WriteWhole(source, big);
    WriterOptions o;
    o.volumeSize = volumeSize;
    o.recoveryCountB = 1;
    WriterSummary s;
    {
      ArchiveWriter w(dir.path() + "/data.orx", o);
      FileEntryInput f;
      f.name = "big.bin";
      f.diskPath = source;  // stored from disk: the CRC goes into its header afterwards
      w.AddFile(f);
      s = w.Finish();
    }
    ASSERT_EQ(s.volumes.size() > 1, volumeSize != 0);
    for (const std::string& volume : s.volumes) {
      std::vector<uint8_t> bytes = ReadWhole(volume);
      // recovery header (32 bytes), 512 bytes of parity, end block (7 bytes)
      const size_t tail = 32 + 512 + 7;
      ASSERT_GT(bytes.size(), tail) << volume;
      ASSERT_EQ(bytes[bytes.size() - tail + 2], 'X') << volume;
      std::vector<uint8_t> parity(512, 0);
      for (size_t i = 0; i < bytes.size() - tail; i++) parity[i % 512] ^= bytes[i];
      std::vector<uint8_t> stored(bytes.end() - 7 - 512, bytes.end() - 7);
      EXPECT_EQ(parity, stored) << volume;
    }
  }
}

TEST(ArchiveWriter, VolumeNamesMatchTheReader) {
  // The indexes lie on both sides of the steps from one to two and from two to three digits, where
  // padding could differ between writer and reader.
  for (uint32_t i : {1u, 9u, 10u, 99u, 100u, 101u}) {
    char ext[16];
    VolumeExtension(i, ext, sizeof ext);
    EXPECT_EQ(VolumeFileName("/x/data.exe", i), std::string("/x/data") + ext);
  }
  // The dot belongs to the folder, so it must not be taken for the start of an extension: ".002"
  // is appended to the whole name.
  EXPECT_EQ(VolumeFileName("/x.d/setup", 2), "/x.d/setup.002");
}

TEST(ArchiveWriter, CommentsInEveryEncoding) {
  struct Case {
    TextEncoding encoding;
    std::string text;      // UTF-8
    std::string readBack;  // 1252 as the reader gives it
    uint16_t flag;
  } cases[] = {
      {TextEncoding::kAnsi, "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", 0},
      {TextEncoding::kOem, "caf\xC3\xA9", "caf\xE9", FHF_OEM_TEXT},
      {TextEncoding::kUtf16, "caf\xC3\xA9!", "caf\xE9!", FHF_UNICODE_TEXT},
      {TextEncoding::kAnsi, "", "", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> block = BuildCommentBlock({c.text, c.encoding});
    EXPECT_EQ(LoadLe16(block.data() + 3) & (FHF_OEM_TEXT | FHF_UNICODE_TEXT), c.flag);
    std::string path = dir.path() + "/c.orx";
    WriterOptions o;
    o.archiveComment = WriterComment{c.text, c.encoding};
    ArchiveWriter w(path, o);
    FileEntryInput f = MemoryFile("a.txt", {'1'});
    f.comment = WriterComment{c.text + "!", c.encoding};
    w.AddFile(f);
    DirEntryInput d;
    d.name = "d";
    d.comment = WriterComment{"dir", c.encoding};
    w.AddDirectory(d);
    w.Finish();
    ListResult r = ListArchive(TempDir::Inner(path));
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.archiveComment, c.readBack);
    EXPECT_EQ(r.info.comments & 1, 1u);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].comment, c.readBack + "!");
    EXPECT_EQ(r.entries[1].comment, "dir");
  }
  // 8179 bytes fit (HeaderSize 8192); one more does not, and UTF-16 counts two per character.
  EXPECT_EQ(BuildCommentBlock({std::string(8179, 'a'), TextEncoding::kAnsi}).size(), 8192u);
  EXPECT_THROW(BuildCommentBlock({std::string(8180, 'a'), TextEncoding::kAnsi}), WriterError);
  EXPECT_THROW(BuildCommentBlock({std::string(4090, 'a'), TextEncoding::kUtf16}), WriterError);
  EXPECT_THROW(BuildCommentBlock({"\xE4\xB8\xAD", TextEncoding::kAnsi}), WriterError);
}

TEST(ArchiveWriter, LargeEntriesAndHeaderLayouts) {
  FileHeaderFields f;
  f.name = "huge";
  f.flags = FHF_LARGE;
  f.packedSize = 3;
  f.unpackedSize = 0x123456789ull;
  std::vector<uint8_t> h = BuildFileHeader(f);
  // The large layout has 43 fixed bytes before the name. The size 0x123456789 is split into its
  // low 32 bits at offset 29 and the remaining 1 at offset 37; the name length, 4, is at offset
  // 41.
  ASSERT_EQ(h.size(), 43u + 4);
  EXPECT_EQ(LoadLe32(h.data() + 29), 0x23456789u);
  EXPECT_EQ(LoadLe32(h.data() + 37), 0x1u);
  EXPECT_EQ(LoadLe16(h.data() + 41), 4u);
  f.flags = 0;
  EXPECT_THROW(BuildFileHeader(f), WriterError);  // 64-bit sizes need the flag

  // A header for more than 4 GiB of data, read back by the reader (only 3 bytes of packed data
  // follow, which is what its PackedSize says).
  f.flags = FHF_LARGE;
  TempDir dir;
  std::vector<uint8_t> file = BuildMainHeader(0);
  std::vector<uint8_t> hh = BuildFileHeader(f);
  file.insert(file.end(), hh.begin(), hh.end());
  file.insert(file.end(), {'a', 'b', 'c'});
  ListResult r = ListArchive(dir.Write("l.orx", file));
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].unpacked, 0x123456789ull);
  EXPECT_EQ(r.entries[0].flags & FHF_LARGE, FHF_LARGE);

  // On request every entry gets the large layout.
  WriterOptions o;
  // Two bytes of data need no 64-bit sizes, so the flag found below can come only from this
  // option.
  o.forceLarge = true;
  std::string path = dir.path() + "/f.orx";
  ArchiveWriter w(path, o);
  w.AddFile(MemoryFile("a", {'1', '2'}));
  w.Finish();
  std::vector<Part> parts = ReadParts(path);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].flags & FHF_LARGE, FHF_LARGE);
  EXPECT_EQ(parts[0].data, (std::vector<uint8_t>{'1', '2'}));
}

TEST(ArchiveWriter, ExtensionHeadersUnknownBlocksRecoveryAndFlags) {
  TempDir dir;
  std::string path = dir.path() + "/x.orx";
  WriterOptions o;
  o.solid = true;
  o.recoveryCountB = 2;
  o.recoveryCountA = 3;
  o.recoveryValue = 42;
  {
    ArchiveWriter w(path, o);
    FileEntryInput f = MemoryFile("a.txt", {'a'});
    f.extensions = {RawBlock{'e', 0, {1, 2, 3}}, RawBlock{'f', 0, {}}, RawBlock{'g', 0, {9}}};
    w.AddFile(f);
    w.AddRawBlock(RawBlock{'Q', 0, {5, 5, 5, 5}});
    w.AddRawBlock(RawBlock{'Q', 0, {}}, {RawBlock{'q', 0, {1}}});
    DirEntryInput d;
    d.name = "folder";
    d.extensions = {RawBlock{'e', 0, {7}}};
    w.AddDirectory(d);
    w.AddFile(MemoryFile("folder/b.txt", {'b', 'b'}));
    w.Finish();
  }
  ListResult r = ListArchive(TempDir::Inner(path));
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].name, "a.txt");
  EXPECT_EQ(r.entries[1].name, "folder");
  EXPECT_EQ(r.entries[2].name, "folder\\b.txt");
  EXPECT_EQ(r.info.recoveryValue, 42u);
  EXPECT_EQ(r.info.solid, 1u);
  // The recovery data is (2 * 256 + 3) * 2 bytes; with header and end block the archive ends
  // exactly there.
  std::vector<uint8_t> bytes = ReadWhole(path);
  size_t tail = 32 + (2 * 256 + 3) * 2 + 7;
  ASSERT_GT(bytes.size(), tail);
  EXPECT_EQ(bytes[bytes.size() - tail + 2], 'X');
  EXPECT_EQ(bytes[bytes.size() - 7 + 2], 'S');
}

TEST(ArchiveWriter, NamesAndCodePages) {
  TempDir dir;
  std::string path = dir.path() + "/n.orx";
  for (TextEncoding enc : {TextEncoding::kAnsi, TextEncoding::kOem}) {
    WriterOptions o;
    o.nameEncoding = enc;
    ArchiveWriter w(path, o);
    w.AddFile(MemoryFile("./dir//sub/../caf\xC3\xA9.txt", {'1'}));
    w.AddFile(MemoryFile("/abs/x", {'2'}));
    EXPECT_THROW(w.AddFile(MemoryFile("\xE4\xB8\xAD.txt", {'3'})), WriterError);  // no 1252/437
    EXPECT_THROW(w.AddFile(MemoryFile(std::string(kMaxNameLength + 1, 'n'), {'4'})), WriterError);
    EXPECT_THROW(w.AddFile(MemoryFile("..", {'5'})), WriterError);
    EXPECT_THROW(w.AddFile(MemoryFile("abs/x", {'6'})), WriterError);  // same name twice in a row
    w.Finish();
    ListResult r = ListArchive(TempDir::Inner(path));
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].name, "dir\\sub\\caf\xE9.txt");
    EXPECT_EQ(r.entries[0].flags & FHF_OEM_TEXT, enc == TextEncoding::kOem ? FHF_OEM_TEXT : 0);
    EXPECT_EQ(r.entries[1].name, "abs\\x");
  }
}

TEST(ArchiveWriter, TimesAndAttributesFromDisk) {
  TempDir dir;
  std::string tree = dir.path() + "/tree";
  ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0755), 0);
  // Created out of order on purpose, since the listing below must come out sorted, with a folder
  // ahead of its contents.
  for (const char* n : {"/b.txt", "/a.txt", "/.hidden", "/sub/c.txt"}) {
    std::ofstream(tree + n) << n;
  }
  chmod((tree + "/a.txt").c_str(), 0444);
  // 2021-03-04 05:06:08 local time.
  struct tm tm = {};
  // tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021. The -1 below lets
  // mktime work out whether daylight saving time applies.
  tm.tm_year = 121;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 8;
  tm.tm_isdst = -1;
  struct utimbuf times = {mktime(&tm), mktime(&tm)};
  ASSERT_EQ(utime((tree + "/b.txt").c_str(), &times), 0);

  std::string path = dir.path() + "/t.orx";
  ArchiveWriter w(path, WriterOptions{});
  w.AddPath(tree, "tree");
  w.Finish();
  ListResult r = ListArchive(TempDir::Inner(path));
  ASSERT_EQ(r.error, 0u);
  std::vector<std::string> names;
  for (const Listed& e : r.entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"tree", "tree\\.hidden", "tree\\a.txt", "tree\\b.txt",
                                             "tree\\sub", "tree\\sub\\c.txt"}));
  EXPECT_EQ(r.entries[0].attributes & 0x10, 0x10u);
  // The leading dot of the name adds 0x02 to the 0x20 of a plain file; the missing write
  // permission of a.txt adds 0x01.
  EXPECT_EQ(r.entries[1].attributes, 0x22u);  // hidden
  EXPECT_EQ(r.entries[2].attributes, 0x21u);  // read-only
  EXPECT_EQ(r.entries[3].attributes, 0x20u);
  // The year counts from 1980 and the seconds in steps of two, so 2021 is stored as 41 and 8
  // seconds as 4.
  uint32_t expected = ((2021u - 1980) << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u;
  EXPECT_EQ(DosDateTimeFromUnix(mktime(&tm)), expected);
  // Folders are not counted: six entries, two of them folders.
  EXPECT_EQ(r.info.fileCount, 4u);
  chmod((tree + "/a.txt").c_str(), 0644);
}

TEST(ArchiveWriter, FailedWritesLeaveNoArchive) {
  TempDir dir;
  std::string path = dir.path() + "/gone.orx";
  {
    WriterOptions o;
    o.volumeSize = 400;
    ArchiveWriter w(path, o);
    w.AddFile(MemoryFile("a", std::vector<uint8_t>(1000, 1)));  // spans volumes
    EXPECT_THROW(w.AddFile(MemoryFile(std::string(kMaxNameLength + 1, 'x'), {1})), WriterError);
  }
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_NE(access((dir.path() + "/gone.001").c_str(), F_OK), 0);
  EXPECT_THROW(ArchiveWriter(dir.path() + "/tiny.orx", [] {
                 WriterOptions o;
                 o.volumeSize = 100;
                 return o;
               }()),
               WriterError);
}

// Until Commit the writer works in temporary files: a writer that fails (or is only closed)
// leaves the file of the archive's name as it was, and nothing beside it.
TEST(ArchiveWriter, AnUncommittedWriterLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir.path() + "/old.orx";
  std::ofstream(path, std::ios::binary) << "the old archive";
  for (bool close : {false, true}) {
    SCOPED_TRACE(close);
    {
      ArchiveWriter w(path, WriterOptions{});
      w.AddFile(MemoryFile("a", {1, 2, 3}));
      if (close) {
        w.Close();
        // The archive so far is whole in the temporary file, beside the old one.
        EXPECT_EQ(w.TemporaryPath().rfind(dir.path() + "/.old.orx.orx-tmp-", 0), 0u) << w.TemporaryPath();
        EXPECT_EQ(ListArchive(TempDir::Inner(w.TemporaryPath())).entries.size(), 1u);
      } else {
        EXPECT_THROW(w.AddFile(MemoryFile("a", {4})), WriterError);
      }
    }
    std::vector<uint8_t> now = ReadWhole(path);
    EXPECT_EQ(std::string(now.begin(), now.end()), "the old archive");
    auto files = std::distance(std::filesystem::directory_iterator(dir.path()),
                               std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1);
  }
  // Committed, it takes the name.
  ArchiveWriter w(path, WriterOptions{});
  w.AddFile(MemoryFile("b", {5}));
  EXPECT_EQ(w.Finish().files, 1u);
  ListResult r = ListArchive(TempDir::Inner(path));
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].name, "b");
}

TEST(ArchiveWriter, CompressedEntriesCarryTheirMethod) {
  TempDir dir;
  std::string path = dir.path() + "/m.orx";
  // The options hold a plain pointer to the encoder, so it is declared before the writer and
  // outlives it.
  std::unique_ptr<EntryEncoder> lz = MakeLzEntryEncoder(3, false, 0);
  ASSERT_TRUE(lz);
  WriterOptions o;
  o.encoder = lz.get();
  ArchiveWriter w(path, o);
  std::vector<uint8_t> text;
  // Only 37 different lines repeat over 15458 bytes, so packing them below a quarter, 3864 bytes,
  // is an easy demand.
  for (int i = 0; i < 2000; i++) {
    std::string line = "line " + std::to_string(i % 37) + "\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  w.AddFile(MemoryFile("text.txt", text));
  w.AddFile(MemoryFile("noise.bin", RandomBytes(3000, 2)));  // does not shrink: stored
  w.Finish();
  ListResult r = ListArchive(TempDir::Inner(path));
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_NE(r.entries[0].methodCode, 0u);
  EXPECT_LT(r.entries[0].packed, text.size() / 4);
  // The CRC covers the plain data, not the packed bytes.
  EXPECT_EQ(r.entries[0].dataCrc, Crc32Update(0xFFFFFFFFu, text.data(), text.size()));
  EXPECT_EQ(r.entries[1].methodCode, 0u);
  EXPECT_EQ(r.entries[1].packed, 3000u);
}

}  // namespace

TEST(ArchiveWriter, SolidGroupsStartAfreshAndDoNotDependOnThreads) {
  // Files of 30,000 bytes in groups of up to 70,000: two to a group; a file above the group
  // size is a group (a stand-alone entry) of its own; a folder between files does not end a
  // group. Entries inside a group carry FHF_SOLID, the first of each group does not.
  std::vector<uint8_t> text;
  for (uint32_t i = 0; text.size() < 30000; ++i) {
    std::string w = "word" + std::to_string((i * 7919) % 613) + (i % 11 ? " " : "\n");
    text.insert(text.end(), w.begin(), w.end());
  }
  text.resize(30000);
  auto file = [&](int k) {
    std::vector<uint8_t> d = text;
    d[k] = (uint8_t)('A' + k);  // each file its own bytes
    return MemoryFile("f" + std::to_string(k) + ".txt", d);
  };
  struct Step {
    const char* name;
    bool directory;
    bool solid;  // expected FHF_SOLID
  };
  const std::vector<Step> expected = {
      {"f0.txt", false, false}, {"f1.txt", false, true},  {"sub", true, false},
      {"f2.txt", false, false}, {"f3.txt", false, true},  {"big.bin", false, false},
      {"f4.txt", false, false}, {"empty", false, true},   {"f5.txt", false, true},
      {"f6.txt", false, false}};
  std::vector<uint8_t> big = RandomBytes(90000, 3);
  std::map<unsigned, std::vector<uint8_t>> archives;
  for (unsigned threads : {1u, 3u, 8u}) {
    TempDir dir;
    std::string path = dir.path() + "/g.orx";
    std::unique_ptr<EntryEncoder> lz = MakeLzEntryEncoder(3, true, 0);
    WriterOptions o;
    o.solid = true;
    o.solidGroupBytes = 70000;
    o.threads = threads;
    o.encoder = lz.get();
    {
      ArchiveWriter w(path, o);
      int k = 0;
      for (const Step& s : expected) {
        if (s.directory) {
          DirEntryInput d;
          d.name = s.name;
          w.AddDirectory(d);
        } else if (std::string(s.name) == "big.bin") {
          w.AddFile(MemoryFile("big.bin", big));
        } else if (std::string(s.name) == "empty") {
          w.AddFile(MemoryFile("empty", {}));
        } else {
          w.AddFile(file(k++));
        }
      }
      w.Finish();
    }
    archives[threads] = ReadWhole(path);
    std::vector<Part> parts = ReadParts(path);
    ASSERT_EQ(parts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(parts[i].name, expected[i].name);
      if (!expected[i].directory) {
        EXPECT_EQ((parts[i].flags & FHF_SOLID) != 0, expected[i].solid);
      }
    }
  }
  EXPECT_EQ(archives[1], archives[3]);
  EXPECT_EQ(archives[1], archives[8]);
}
