// The writer's encryption, checked byte by byte against the format: entry data in whole AES
// units that decrypt to the plain packed bytes, every block after the main header as a length
// and whole Blowfish blocks, and volumes that still keep to their size.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/block_format.h"
#include "archive/crc32.h"
#include "crypto/entry_cipher.h"
#include "tests/archive/archive_bytes.h"
#include "writer/archive_writer.h"
#include "writer/crypt_blocks.h"

using testbytes::Bytes;
using testbytes::TempDir;

namespace {

Bytes ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

Bytes Write(const TempDir& dir, const WriterOptions& options, const std::vector<std::string>& files) {
  std::string path = dir.path() + "/a.orx";
  ArchiveWriter w(path, options);
  for (size_t i = 0; i < files.size(); i++) {
    FileEntryInput f;
    f.name = "f" + std::to_string(i);
    f.data.assign(files[i].begin(), files[i].end());
    w.AddFile(f);
  }
  w.Finish();
  return ReadWhole(path);
}

}  // namespace

TEST(CryptWriter, EntryDataIsPaddedToWholeUnitsThatDecryptToThePlainBytes) {
  TempDir dir;
  for (size_t size : {0, 1, 15, 16, 17, 40000}) {
    SCOPED_TRACE(size);
    std::string data(size, 'x');
    for (size_t i = 0; i < size; i++) data[i] = (char)(i * 31 + 7);
    WriterOptions o;
    o.entryPassword = "entry pw";
    Bytes file = Write(dir, o, {data});
    EXPECT_TRUE(Get16(file.data() + kOffFlags) & MHF_ENCRYPTED);
    const uint8_t* h = file.data() + kMainHeaderSize;
    EXPECT_TRUE(Get16(h + kOffFlags) & FHF_ENCRYPTED);
    uint32_t packed = Get32(h + kOffFilePackedLow);
    EXPECT_EQ((size + 15) / 16 * 16, packed);
    EXPECT_EQ(size, Get32(h + kOffFileUnpackedLow));
    // DataCrc is that of the plain data.
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, data.data(), data.size()), Get32(h + kOffFileDataCrc));
    uint32_t headerSize = Get16(h + kOffHeaderSize);
    Bytes body(h + headerSize, h + headerSize + packed);
    RijndaelContext ctx;
    ASSERT_EQ(1, DeriveEntryKey((const uint8_t*)"entry pw", 8, &ctx));
    DecryptEntryData(body.data(), body.size(), &ctx);
    EXPECT_EQ(data, std::string(body.begin(), body.begin() + (long)size));
    EXPECT_EQ(std::string(packed - size, '\0'), std::string(body.begin() + (long)size, body.end()));
  }
}

TEST(CryptWriter, EveryBlockAfterTheMainHeaderIsEnciphered) {
  TempDir dir;
  WriterOptions o;
  o.headerPassword = "dir pw";
  o.archiveComment = WriterComment{"the comment", TextEncoding::kAnsi};
  o.recoveryCountB = 1;
  std::string path = dir.path() + "/a.orx";
  {
    ArchiveWriter w(path, o);
    FileEntryInput f;
    f.name = "named.txt";
    f.data = {'a', 'b', 'c'};
    RawBlock ext;
    ext.type = 'Q';
    ext.body = {1, 2, 3};
    f.extensions = {ext, ext};
    f.comment = WriterComment{"entry comment", TextEncoding::kAnsi};
    w.AddFile(f);
    DirEntryInput d;
    d.name = "folder";
    w.AddDirectory(d);
    w.Finish();
  }
  Bytes file = ReadWhole(path);
  EXPECT_EQ(std::string::npos, std::string(file.begin(), file.end()).find("named"));
  EXPECT_EQ(std::string::npos, std::string(file.begin(), file.end()).find("comment"));
  EXPECT_TRUE(Get16(file.data() + kOffFlags) & MHF_HEADERS_ENCRYPTED);
  // Walk the stored blocks: u16 L, L bytes (whole Blowfish blocks) deciphering to a header
  // with a good CRC; data follows file headers (after their chain and comment) and recovery.
  std::string types;
  size_t pos = kMainHeaderSize;
  uint64_t pendingData = 0;
  while (pos < file.size()) {
    uint32_t length = Get16(file.data() + pos);
    ASSERT_EQ(0u, length % 8);
    ASSERT_LE(pos + 2 + length, file.size());
    Bytes h = DecipherHeader(file.data() + pos + 2, length, "dir pw");
    uint32_t size = Get16(h.data() + kOffHeaderSize);
    ASSERT_LE(size, length);
    ASSERT_GT(size + 8, length);  // no more than one block of padding
    ASSERT_EQ(HeaderCheckValue(h.data(), size), Get16(h.data()));
    types += (char)h[kOffType];
    pos += 2 + length;
    if (h[kOffType] == 'D') pendingData = Get32(h.data() + kOffFilePackedLow);
    if (h[kOffType] == 'C' && pendingData) {  // the entry's comment ends its headers
      pos += pendingData;
      pendingData = 0;
    }
    if (h[kOffType] == 'X') pos += 512;
  }
  EXPECT_EQ("CDQQCVXS", types);
  EXPECT_EQ(file.size(), pos);
}

// Volumes keep to their size with enciphered headers, which are longer than plain ones.
TEST(CryptWriter, VolumesKeepTheirSizeWithEncryption) {
  TempDir dir;
  WriterOptions o;
  o.volumeSize = 3001;
  o.headerPassword = "h";
  o.entryPassword = "e";
  o.recoveryCountA = 3;
  std::string path = dir.path() + "/v.orx";
  WriterSummary s;
  {
    ArchiveWriter w(path, o);
    for (int i = 0; i < 6; i++) {
      FileEntryInput f;
      f.name = "file" + std::to_string(i);
      f.data.assign(1000 + 333 * i, (uint8_t)i);
      w.AddFile(f);
    }
    s = w.Finish();
  }
  ASSERT_GT(s.volumes.size(), 3u);
  for (size_t i = 0; i < s.volumes.size(); i++) {
    Bytes v = ReadWhole(s.volumes[i]);
    EXPECT_LE(v.size(), o.volumeSize) << s.volumes[i];
    // Each volume ends with its enciphered end block: 2 + 8 bytes.
    ASSERT_GE(v.size(), 10u);
    EXPECT_EQ(8u, Get16(v.data() + v.size() - 10));
    Bytes end = DecipherHeader(v.data() + v.size() - 8, 8, "h");
    EXPECT_EQ('S', end[kOffType]);
  }
}
