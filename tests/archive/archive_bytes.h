// Hand-built ORX blocks for the reader's tests. Each builder returns the bytes of one block with
// its HeaderSize and HeaderCrc filled in (unless a test asks for a broken one), so a test shows
// its archive as a list of blocks.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/crc32.h"
#include "archive/path_utils.h"
#include <string.h>

namespace testbytes {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
inline void Put64(Bytes& b, uint64_t v) {
  Put32(b, (uint32_t)v);
  Put32(b, (uint32_t)(v >> 32));
}

// Low 16 bits of the CRC-32 register over bytes 2..end, no final inversion.
inline uint16_t Check(const Bytes& h) {
  return (uint16_t)(Crc32Update(0xFFFFFFFFu, h.data() + 2, h.size() - 2) & 0xFFFF);
}

// Sets HeaderSize to the real size (unless size is given) and the CRC over that size.
inline Bytes Seal(Bytes h, int size = -1) {
  uint32_t s = size < 0 ? (uint32_t)h.size() : (uint32_t)size;
  h[5] = (uint8_t)s;
  h[6] = (uint8_t)(s >> 8);
  uint32_t crcLen = s <= h.size() ? s : (uint32_t)h.size();
  uint16_t c = (uint16_t)(Crc32Update(0xFFFFFFFFu, h.data() + 2, crcLen >= 2 ? crcLen - 2 : 0) & 0xFFFF);
  h[0] = (uint8_t)c;
  h[1] = (uint8_t)(c >> 8);
  return h;
}

inline Bytes Start(uint8_t type, uint16_t flags) {
  Bytes h;
  Put16(h, 0);
  h.push_back(type);
  Put16(h, flags);
  Put16(h, 0);
  return h;
}

inline Bytes Main(uint16_t flags = 0) {
  Bytes h = Start('R', flags);
  const char* m = "-orx-";
  h.insert(h.end(), m, m + 5);
  h.push_back(11);
  h.resize(25, 0);
  return Seal(h);
}

struct File {
  std::string name;
  uint16_t flags = 0;
  uint64_t packed = 0;
  uint64_t unpacked = 0;
  uint32_t crc = 0xFFFFFFFFu;
  uint32_t attributes = 0x20;
  uint32_t dosTime = 0x5A210000u;  // 2025-01-01 00:00
  uint8_t method = 0;
  uint8_t version = 11;
  uint8_t infoCode = 20;
};

inline Bytes FileHeader(const File& f) {
  Bytes h = Start('D', f.flags);
  h.push_back(0);  // FilterHeaderPresent
  h.push_back(0);
  h.push_back(0);
  h.push_back(f.infoCode);
  h.push_back(f.version);
  h.push_back(f.method);
  Put32(h, f.crc);
  Put32(h, f.attributes);
  Put32(h, f.dosTime);
  Put32(h, (uint32_t)f.packed);
  Put32(h, (uint32_t)f.unpacked);
  if (f.flags & FHF_LARGE) {
    Put32(h, (uint32_t)(f.packed >> 32));
    Put32(h, (uint32_t)(f.unpacked >> 32));
  }
  Put16(h, (uint32_t)f.name.size());
  h.insert(h.end(), f.name.begin(), f.name.end());
  return Seal(h);
}

// A stored file entry: header and data.
inline Bytes StoredFile(const std::string& name, const std::string& data, uint16_t flags = 0) {
  File f;
  f.name = name;
  f.flags = flags;
  f.packed = f.unpacked = data.size();
  f.crc = Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  Bytes b = FileHeader(f);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline Bytes DirHeader(const std::string& name, uint16_t flags = 0, uint32_t attributes = 0x10) {
  Bytes h = Start('V', flags);
  Put32(h, attributes);
  Put16(h, (uint32_t)name.size());
  h.insert(h.end(), name.begin(), name.end());
  return Seal(h);
}

inline Bytes Comment(const Bytes& text, uint16_t flags = 0) {
  Bytes h = Start('C', flags);
  h.resize(13, 0);
  h.insert(h.end(), text.begin(), text.end());
  return Seal(h);
}
inline Bytes Comment(const std::string& text, uint16_t flags = 0) {
  return Comment(Bytes(text.begin(), text.end()), flags);
}

inline Bytes Raw(uint8_t type, uint16_t flags, size_t bodySize) {
  Bytes h = Start(type, flags);
  for (size_t i = 0; i < bodySize; i++) h.push_back((uint8_t)(i * 7 + 1));
  return Seal(h);
}

inline Bytes Recovery(uint32_t value, uint64_t a, uint64_t b) {
  Bytes h = Start('X', 0);
  h.resize(12, 0);
  Put32(h, value);
  Put64(h, a);
  Put64(h, b);
  return Seal(h);
}

inline Bytes End() { return Seal(Start('S', 0)); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A folder under /tmp for one test, removed with its files at the end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/orx-archive-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (system(cmd.c_str())) {
    }
  }
  const std::string& path() const { return path_; }
  // Writes bytes to name and returns its path in the reader's form ('\' separators).
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::string p = path_ + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    if (f) {
      if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      }
      fclose(f);
    }
    return Inner(p);
  }
  static std::string Inner(std::string p) {
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }

 private:
  std::string path_;
};

// Everything a listing gave, as plain values.
struct Listed {
  std::string name;
  uint64_t packed, unpacked;
  uint32_t attributes, flags, methodCode, dataCrc;
  std::string comment;
};

}  // namespace testbytes

namespace testbytes {

struct ListResult {
  uint32_t openError = 0;  // error code field after OpenArchive
  uint32_t error = 0;      // after GetArchiveInfo
  std::vector<Listed> entries;
  ArchiveInfo info{};
  std::string archiveComment;
};

// Opens path, lists it with the masks (include "*.*" when none) and closes it again.
inline ListResult ListArchive(const std::string& path, std::vector<std::string> include = {"*.*"},
                              std::vector<std::string> exclude = {}) {
  ListResult r;
  ArchiveReader reader;
  reader.OpenArchive(path.c_str());
  r.openError = reader.GetError();
  if (!r.openError) {
    ItemList* in = reader.CreateList(kListMasks);
    ItemList* ex = exclude.empty() ? nullptr : reader.CreateList(kListMasks);
    for (const std::string& m : include) reader.AddMask(in, m.c_str());
    for (const std::string& m : exclude) reader.AddMask(ex, m.c_str());
    ItemList* entries = reader.CreateList(kListEntries);
    reader.GetArchiveInfo(in, ex, nullptr, entries, &r.info);
    r.error = reader.GetError();
    for (ListNode* n = entries->head; n; n = n->next) {
      const EntryInfo& e = EntryAt(n)->info;
      r.entries.push_back({e.name, e.packedSize, e.unpackedSize, e.attributes, e.flags,
                           e.methodCode, e.dataCrc,
                           e.commentText ? std::string(e.commentText) : std::string()});
    }
    if (reader.state.archiveComment) r.archiveComment = reader.state.archiveComment;
    reader.DestroyList(entries);
    reader.DestroyList(in);
    reader.DestroyList(ex);
  }
  reader.CloseArchive();
  return r;
}

}  // namespace testbytes
