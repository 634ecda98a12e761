#include "writer/archive_writer.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "archive/archive_reader.h"
#include "archive/block_format.h"
#include "archive/crc32.h"
#include "archive/crc32_fold.h"
#include "common/code_pages.h"
#include "crypto/aes.h"
#include "crypto/cpu_features.h"
#include "writer/archive_scan.h"
#include "writer/byte_append.h"
#include "writer/crypt_blocks.h"
#include "writer/lz_encoder.h"
#include "writer/output_file.h"
#include "writer/worker_pool.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Text.

namespace {

// Decodes UTF-8 into code points; false on malformed input.
bool DecodeUtf8(const std::string& s, std::vector<uint32_t>* out) {
  out->clear();
  for (size_t i = 0; i < s.size();) {
    uint8_t c = (uint8_t)s[i];
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else return false;
    if (i + extra >= s.size() + (extra ? 0 : 1)) return false;
    for (int k = 1; k <= extra; k++) {
      uint8_t t = (uint8_t)s[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    out->push_back(cp);
    i += 1 + extra;
  }
  return true;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back((char)cp);
  } else if (cp < 0x800) {
    out->push_back((char)(0xC0 | (cp >> 6)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out->push_back((char)(0xE0 | (cp >> 12)));
    out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  }
}

bool EncodeWithTable(const std::string& utf8, const uint16_t* high, int highCount, int highBase,
                     std::string* out) {
  std::vector<uint32_t> cps;
  if (!DecodeUtf8(utf8, &cps)) return false;
  out->clear();
  for (uint32_t cp : cps) {
    if (cp < 0x80) {
      out->push_back((char)cp);
      continue;
    }
    int found = -1;
    for (int i = 0; i < highCount; i++)
      if (high[i] == cp) found = highBase + i;
    // 1252 holds Latin-1 above 0x9F as itself.
    if (found < 0 && highBase == 0x80 && highCount == 32 && cp >= 0xA0 && cp <= 0xFF)
      found = (int)cp;
    if (found < 0) return false;
    out->push_back((char)found);
  }
  return true;
}

}  // namespace

bool Utf8ToCp1252(const std::string& utf8, std::string* out) {
  return EncodeWithTable(utf8, kHigh1252, 32, 0x80, out);
}

bool Utf8ToCp437(const std::string& utf8, std::string* out) {
  return EncodeWithTable(utf8, kHigh437, 128, 0x80, out);
}

std::string Cp1252ToUtf8(const std::string& ansi) {
  std::string out;
  for (unsigned char c : ansi) AppendUtf8(&out, Cp1252ToUnicode(c));
  return out;
}

std::string Cp437ToUtf8(const std::string& oem) {
  std::string out;
  for (unsigned char c : oem) AppendUtf8(&out, Cp437ToUnicode(c));
  return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(const std::string& utf8) {
  std::vector<uint32_t> cps;
  if (!DecodeUtf8(utf8, &cps)) throw WriterError("text is not valid UTF-8");
  std::vector<uint8_t> out;
  auto put = [&](uint32_t u) {
    out.push_back((uint8_t)u);
    out.push_back((uint8_t)(u >> 8));
  };
  for (uint32_t cp : cps) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 | (cp >> 10));
      put(0xDC00 | (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Blocks.

namespace {

// The first 7 bytes with CRC and size left 0 for SealHeader.
std::vector<uint8_t> StartHeader(uint8_t type, uint16_t flags) {
  std::vector<uint8_t> h;
  AppendLe16(h, 0);
  h.push_back(type);
  AppendLe16(h, flags);
  AppendLe16(h, 0);
  return h;
}

}  // namespace

void SealHeader(std::vector<uint8_t>& header) {
  if (header.size() < kBlockHeaderSize || header.size() > 0xFFFF)
    throw WriterError("block header of " + std::to_string(header.size()) + " bytes");
  StoreLe16(header.data() + kOffHeaderSize, (uint16_t)header.size());
  StoreLe16(header.data() + kOffHeaderCrc, HeaderCheckValue(header.data(), (uint32_t)header.size()));
}

std::vector<uint8_t> BuildMainHeader(uint16_t flags) {
  std::vector<uint8_t> h = StartHeader(kBlockMain, flags);
  h.insert(h.end(), kMainMarker, kMainMarker + sizeof kMainMarker);
  h.push_back(kMainFormatByte);
  h.resize(kMainHeaderSize, 0);
  SealHeader(h);
  return h;
}

std::vector<uint8_t> BuildFileHeader(const FileHeaderFields& f) {
  bool large = (f.flags & FHF_LARGE) != 0;
  if (!large && (f.packedSize > 0xFFFFFFFFu || f.unpackedSize > 0xFFFFFFFFu))
    throw WriterError("sizes above 4 GiB need FHF_LARGE");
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
  if (large) {
    AppendLe32(h, (uint32_t)(f.packedSize >> 32));
    AppendLe32(h, (uint32_t)(f.unpackedSize >> 32));
  }
  AppendLe16(h, (uint16_t)f.name.size());
  h.insert(h.end(), f.name.begin(), f.name.end());
  SealHeader(h);
  return h;
}

std::vector<uint8_t> BuildDirHeader(const std::string& name, uint16_t flags, uint32_t attributes,
                                    uint32_t dosDateTime) {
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
  std::vector<uint8_t> h = StartHeader(block.type, block.flags);
  h.insert(h.end(), block.body.begin(), block.body.end());
  SealHeader(h);
  return h;
}

RawBlock PermissionsRecord(uint16_t permissions) {
  RawBlock b;
  b.type = kBlockPermissions;
  b.body = {kPermissionsVersion, (uint8_t)permissions, (uint8_t)(permissions >> 8)};
  return b;
}

std::vector<uint8_t> BuildRecoveryHeader(uint32_t value, uint64_t countA, uint64_t countB) {
  std::vector<uint8_t> h = StartHeader(kBlockRecovery, 0);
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

std::string VolumeFileName(const std::string& firstVolume, uint32_t index) {
  char ext[16];
  VolumeExtension(index, ext, sizeof ext);  // the reader's rule for the number
  size_t slash = firstVolume.find_last_of('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = firstVolume.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return firstVolume + ext;
  return firstVolume.substr(0, dot) + ext;
}

uint32_t DosDateTimeFromUnix(int64_t seconds) {
  time_t t = (time_t)seconds;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return (0u << 25) | (1u << 21) | (1u << 16);
  int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  uint32_t date = ((uint32_t)(year - 1980) << 9) | ((uint32_t)(tm.tm_mon + 1) << 5) | (uint32_t)tm.tm_mday;
  uint32_t tod = ((uint32_t)tm.tm_hour << 11) | ((uint32_t)tm.tm_min << 5) | ((uint32_t)tm.tm_sec / 2);
  return (date << 16) | tod;
}

// ---------------------------------------------------------------------------------------------
// The writer.

// One volume file being written: its bytes so far and the parity of its recovery record.
struct ArchiveWriter::Volume {
  std::string path;   // the volume's name
  FILE* file = nullptr;  // its temporary file (outputs_), until the writer commits
  uint64_t size = 0;
  std::vector<uint8_t> parity;  // countB * 512 bytes
  uint64_t parityPos = 0;
  bool hasEntries = false;
};

// An entry's data as encoded for the archive, or the error met on the way (given to the writer
// when the entry's turn comes, so that messages keep the archive's order).
struct ArchiveWriter::PreparedEntry {
  EncodedEntry encoded;
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t size = 0;
  std::exception_ptr error;
};

// One stream's entries: a stand-alone entry or a solid group. The worker fills results and sets
// done; the writer's thread reads them only after that.
struct ArchiveWriter::StreamJob {
  std::vector<FileEntrySpec> entries;
  std::vector<PreparedEntry> results;
  uint64_t bytes = 0;
  bool submitted = false;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;

  bool Done() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
  // True when done within the time.
  bool WaitFor(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex);
    return finished.wait_for(lock, time, [this] { return done; });
  }
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    finished.notify_all();
  }
};

// An entry or block in archive order: a file entry of a stream job, or any other block, written
// by its own function.
struct ArchiveWriter::QueuedItem {
  std::shared_ptr<StreamJob> job;
  size_t index = 0;
  uint64_t bytes = 0;  // counted in the data in flight
  std::string stored;
  std::function<void()> write;
};

ArchiveWriter::ArchiveWriter(const std::string& path, WriterOptions options)
    : path_(path), options_(std::move(options)) {
  // One stream through the whole archive is coded in order by the encoder given, which keeps
  // its state from entry to entry; every other kind of stream is made apart and may be coded on
  // a thread of its own.
  streamsApart_ = options_.encoder && options_.encoder->NewStream(0, false) &&
                  !(options_.solid && options_.solidGroupBytes == 0);
  unsigned threads = streamsApart_ && options_.threads > 1 ? options_.threads : 0;
  // What the CRC and the cipher find out on first use (the processor's instructions, tables),
  // found here on this thread, before any worker asks.
  Crc32FoldAvailable();
  if (options_.entryPassword) {
    CpuHasAesNi();
    AesBuildTables();
  }
  pool_ = std::make_unique<WorkerPool>(threads);
  inFlightLimit_ = options_.inFlightBytes
                       ? options_.inFlightBytes
                       : std::max<uint64_t>(128ull << 20, (uint64_t)threads * (32ull << 20));
  if (options_.nameEncoding == TextEncoding::kUtf16)
    throw WriterError("names are stored in code page 1252 or the OEM code page");
  if (options_.volumeSize) {
    uint64_t minimum = VolumeReserve() + kMainHeaderSize + 300;
    if (options_.archiveComment) minimum += Disk(BuildCommentBlock(*options_.archiveComment)).size();
    if (options_.volumeSize < minimum)
      throw VolumeSizeError("a volume must hold at least " + std::to_string(minimum) + " bytes");
  }
  OpenVolume();
}

// A writer destroyed before Commit (an error on the way) removes its temporary files: no
// half-written archive is left, and the files that had the volumes' names are as they were.
ArchiveWriter::~ArchiveWriter() {
  pool_.reset();  // the running jobs end before anything they use goes
  if (options_.entryPassword) WipeString(*options_.entryPassword);
  if (options_.headerPassword) WipeString(*options_.headerPassword);
}

uint64_t ArchiveWriter::VolumeReserve() const {
  uint64_t reserve = options_.endBlock ? Disk(BuildEndBlock()).size() : 0;
  if (options_.recoveryCountA || options_.recoveryCountB)
    reserve += Disk(BuildRecoveryHeader(0, 0, 0)).size() +
               (options_.recoveryCountB * 256 + options_.recoveryCountA) * 2;
  return reserve;
}

std::vector<uint8_t> ArchiveWriter::Disk(std::vector<uint8_t> header) const {
  if (!options_.headerPassword) return header;
  return EncipherHeader(header, *options_.headerPassword);
}

uint64_t ArchiveWriter::SpaceLeft() const {
  if (!options_.volumeSize) return UINT64_MAX;
  uint64_t used = volume_->size + VolumeReserve();
  return used >= options_.volumeSize ? 0 : options_.volumeSize - used;
}

void ArchiveWriter::Write(const uint8_t* data, size_t n) {
  if (n && fwrite(data, 1, n, volume_->file) != n)
    throw WriterError("cannot write " + volume_->path + ": " + strerror(errno));
  Volume& v = *volume_;
  if (!v.parity.empty()) {
    for (size_t i = 0; i < n; i++) {
      v.parity[v.parityPos] ^= data[i];
      if (++v.parityPos == v.parity.size()) v.parityPos = 0;
    }
  }
  v.size += n;
}

void ArchiveWriter::OpenVolume() {
  auto v = std::make_unique<Volume>();
  v->path = volumeIndex_ == 0 ? path_ : VolumeFileName(path_, volumeIndex_);
  outputs_.push_back(std::make_unique<PendingOutput>(v->path));
  v->file = outputs_.back()->file();
  struct stat st;
  if (fstat(fileno(v->file), &st) == 0) ownFiles_.push_back({(uint64_t)st.st_dev, (uint64_t)st.st_ino});
  if (options_.recoveryCountB) v->parity.assign(options_.recoveryCountB * 512, 0);
  volume_ = std::move(v);
  summary_.volumes.push_back(volume_->path);
  uint16_t flags = options_.extraMainFlags;
  if (options_.solid) flags |= MHF_SOLID;
  if (options_.volumeSize) flags |= MHF_MULTIVOLUME;
  if (options_.headerPassword) flags |= MHF_HEADERS_ENCRYPTED;
  if (options_.entryPassword) flags |= MHF_ENCRYPTED;
  bool comment = options_.archiveComment && volumeIndex_ == 0;
  if (comment || (volumeIndex_ == 0 && !options_.copiedCommentBlock.empty())) flags |= MHF_COMMENT;
  Write(BuildMainHeader(flags));
  if (comment) Write(Disk(BuildCommentBlock(*options_.archiveComment)));
  else if (volumeIndex_ == 0 && !options_.copiedCommentBlock.empty()) Write(options_.copiedCommentBlock);
}

// Ends a volume: recovery record, end block, and for the last volume of a multi-volume archive
// the MHF_LAST_VOLUME bit in its main header.
void ArchiveWriter::CloseVolume(bool last) {
  Volume& v = *volume_;
  if (options_.recoveryCountA || options_.recoveryCountB) {
    std::vector<uint8_t> parity = v.parity;  // taken before the recovery bytes themselves
    Write(Disk(BuildRecoveryHeader(options_.recoveryValue, options_.recoveryCountA,
                                   options_.recoveryCountB)));
    Write(parity);
    std::vector<uint8_t> pad(options_.recoveryCountA * 2, 0);
    Write(pad);
  }
  if (options_.endBlock) Write(Disk(BuildEndBlock()));
  if (last && options_.volumeSize) {
    uint16_t flags = options_.extraMainFlags | MHF_MULTIVOLUME | MHF_LAST_VOLUME;
    if (options_.solid) flags |= MHF_SOLID;
    if (options_.headerPassword) flags |= MHF_HEADERS_ENCRYPTED;
    if (options_.entryPassword) flags |= MHF_ENCRYPTED;
    if ((options_.archiveComment || !options_.copiedCommentBlock.empty()) && volumeIndex_ == 0)
      flags |= MHF_COMMENT;
    std::vector<uint8_t> main = BuildMainHeader(flags);
    if (fseek(v.file, 0, SEEK_SET) != 0 || fwrite(main.data(), 1, main.size(), v.file) != main.size())
      throw WriterError("cannot finish " + v.path);
  }
  v.file = nullptr;
  outputs_.back()->Close();
}

std::string CleanEntryName(const std::string& utf8) {
  std::string clean;
  size_t i = 0;
#ifdef _WIN32
  // The drive in front of a Windows path ("C:\docs") says where the files lie, it is no part of
  // their names, as the root of an absolute path is none.
  if (utf8.size() >= 2 && utf8[1] == ':' &&
      ((utf8[0] >= 'A' && utf8[0] <= 'Z') || (utf8[0] >= 'a' && utf8[0] <= 'z')))
    i = 2;
#endif
  while (i <= utf8.size()) {
    size_t j = utf8.find_first_of("/\\", i);
    if (j == std::string::npos) j = utf8.size();
    std::string part = utf8.substr(i, j - i);
    if (!part.empty() && part != "." && part != "..") {
      if (!clean.empty()) clean += '\\';
      clean += part;
    }
    i = j + 1;
  }
  return clean;
}

namespace {

// The stored bytes of a cleaned name, or false with the reason it cannot be stored.
bool EncodeName(const std::string& clean, TextEncoding encoding, std::string* stored,
                std::string* reason) {
  bool oem = encoding == TextEncoding::kOem;
  if (!(oem ? Utf8ToCp437(clean, stored) : Utf8ToCp1252(clean, stored))) {
    *reason = std::string("the name has characters that the ") +
              (oem ? "OEM code page 437" : "code page 1252") + " cannot hold";
    return false;
  }
  if (stored->size() > kMaxNameLength) {
    *reason = "the stored name would take " + std::to_string(stored->size()) +
              " bytes, more than the " + std::to_string(kMaxNameLength) + " an archive holds";
    return false;
  }
  return true;
}

}  // namespace

std::string FoldNameCase(const std::string& utf8) {
  std::vector<uint32_t> cps;
  if (!DecodeUtf8(utf8, &cps)) return utf8;
  std::string out;
  for (uint32_t c : cps) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    else if (c == 0x160 || c == 0x152 || c == 0x17D) c += 1;  // S, OE, Z with caron / ligature
    else if (c == 0x178) c = 0xFF;                              // Y with diaeresis
    AppendUtf8(&out, c);
  }
  return out;
}

std::string ArchiveWriter::StoredName(const std::string& utf8) const {
  std::string clean = CleanEntryName(utf8);
  if (clean.empty()) throw WriterError("empty name for \"" + utf8 + "\"");
  std::string stored, reason;
  if (!EncodeName(clean, options_.nameEncoding, &stored, &reason))
    throw UnstorableNameError("cannot store \"" + utf8 + "\": " + reason);
  return stored;
}

void ArchiveWriter::Warn(const std::string& line) {
  if (options_.warn) options_.warn(line);
}

bool ArchiveWriter::RegisterName(const std::string& name, const std::string& source, bool directory,
                                 uint64_t device, uint64_t inode) {
  auto it = names_.find(name);
  if (it != names_.end()) {
    const NameSource& was = it->second;
    if (was.directory && directory) return false;  // folders of one name are one folder
    bool sameFile = !was.directory && !directory && !source.empty() && !was.source.empty() &&
                    was.device == device && was.inode == inode;
    if (sameFile) return false;
    auto describe = [](const NameSource& s) {
      return (s.source.empty() ? std::string("an entry given in memory") : s.source) +
             (s.directory ? " (a folder)" : "");
    };
    throw WriterError("two entries would be stored as " + name + ": " + describe(was) + " and " +
                      describe(NameSource{source, directory, device, inode}));
  }
  names_[name] = NameSource{source, directory, device, inode};
  std::string folded = FoldNameCase(name);
  auto clash = folded_.find(folded);
  if (clash != folded_.end()) {
    summary_.caseClashes.push_back({clash->second, name});
    Warn("warning: " + clash->second + " and " + name +
         " differ only in case (on Windows one replaces the other or stops the extraction at a "
         "replace prompt)");
  } else {
    folded_[folded] = name;
  }
  return true;
}

bool ArchiveWriter::HasName(const std::string& name) const {
  return names_.count(CleanEntryName(name)) != 0;
}

std::vector<RawBlock> ArchiveWriter::ChainOf(const std::vector<RawBlock>& extensions,
                                             const std::optional<uint16_t>& permissions) const {
  std::vector<RawBlock> chain = extensions;
  if (permissions) chain.push_back(PermissionsRecord(*permissions & kPermissionBits));
  return chain;
}

std::vector<uint8_t> ArchiveWriter::ExtensionChain(const std::vector<RawBlock>& chain) const {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < chain.size(); i++) {
    RawBlock b = chain[i];
    b.flags = (uint16_t)(i + 1 < chain.size() ? (b.flags | FHF_EXTRA) : (b.flags & ~FHF_EXTRA));
    std::vector<uint8_t> h = Disk(BuildRawBlock(b));
    out.insert(out.end(), h.begin(), h.end());
  }
  return out;
}

void ArchiveWriter::AddRawBlock(const RawBlock& block, const std::vector<RawBlock>& chain) {
  RawBlock b = block;
  if (!chain.empty()) b.flags |= FHF_EXTRA;
  std::vector<uint8_t> bytes = Disk(BuildRawBlock(b));
  std::vector<uint8_t> ext = ExtensionChain(chain);
  bytes.insert(bytes.end(), ext.begin(), ext.end());
  QueueAction([this, bytes] {
    if (bytes.size() > SpaceLeft()) {
      CloseVolume(false);
      volumeIndex_++;
      OpenVolume();
    }
    Write(bytes);
  });
}

void ArchiveWriter::AddDirectory(const DirEntrySpec& item) {
  std::string stored = StoredName(item.name);
  if (!RegisterName(CleanEntryName(item.name), "", true, 0, 0)) return;
  uint16_t flags = options_.nameEncoding == TextEncoding::kOem ? FHF_OEM_TEXT : 0;
  std::vector<RawBlock> chain = ChainOf(item.extensions, item.permissions);
  if (!chain.empty()) flags |= FHF_EXTRA;
  if (item.comment || !item.copiedComment.empty()) flags |= FHF_COMMENT;
  std::vector<uint8_t> bytes = Disk(BuildDirHeader(stored, flags, item.attributes | 0x10, item.dosDateTime));
  std::vector<uint8_t> ext = ExtensionChain(chain);
  bytes.insert(bytes.end(), ext.begin(), ext.end());
  if (item.comment || !item.copiedComment.empty()) {
    std::vector<uint8_t> c = Disk(item.comment ? BuildCommentBlock(*item.comment) : item.copiedComment);
    bytes.insert(bytes.end(), c.begin(), c.end());
  }
  std::string name = item.name;
  QueueAction([this, bytes, name, stored] {
    if (bytes.size() > SpaceLeft()) {
      if (!volume_->hasEntries) throw VolumeSizeError("the volume size is too small for " + name);
      CloseVolume(false);
      volumeIndex_++;
      OpenVolume();
    }
    Write(bytes);
    volume_->hasEntries = true;
    lastName_ = stored;
    summary_.directories++;
  });
}

void ArchiveWriter::AddFile(const FileEntrySpec& item) {
  std::string stored = StoredName(item.name);
  struct stat st = {};
  if (!item.diskPath.empty() && stat(item.diskPath.string().c_str(), &st) != 0)
    throw WriterError("cannot open " + item.diskPath.string() + ": " + strerror(errno));
  if (!RegisterName(CleanEntryName(item.name), item.diskPath.string(), false, (uint64_t)st.st_dev,
                    (uint64_t)st.st_ino))
    return;
  QueueFile(item, stored, item.diskPath.empty() ? item.data.size() : (uint64_t)st.st_size);
}

void ArchiveWriter::AddCopiedBlock(const std::string& archivePath, const ScannedBlock& block) {
  // Blocks other than entries are carried along without a name of their own.
  bool entry = block.kind != ScannedBlock::kOther;
  bool directory = block.kind == ScannedBlock::kDirectory;
  if (entry && !RegisterName(block.name, "", directory, 0, 0)) return;
  QueueAction([this, archivePath, block] { WriteCopiedBlock(archivePath, block); });
}

void ArchiveWriter::WriteCopiedBlock(const std::string& archivePath, const ScannedBlock& block) {
  bool entry = block.kind != ScannedBlock::kOther;
  bool directory = block.kind == ScannedBlock::kDirectory;
  if (block.size > SpaceLeft()) {
    if (!volume_->hasEntries) throw VolumeSizeError("the volume size is too small for " + block.name);
    CloseVolume(false);
    volumeIndex_++;
    OpenVolume();
    if (block.size > SpaceLeft()) throw VolumeSizeError("the volume size is too small for " + block.name);
  }
  FILE* in = fopen(archivePath.c_str(), "rb");
  if (!in || fseeko(in, (off_t)block.offset, SEEK_SET) != 0) {
    if (in) fclose(in);
    throw WriterError("cannot read " + archivePath + ": " + strerror(errno));
  }
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t left = block.size; left;) {
    size_t n = (size_t)std::min<uint64_t>(left, buffer.size());
    if (fread(buffer.data(), 1, n, in) != n) {
      fclose(in);
      throw WriterError("cannot read " + archivePath + ": it changed while it was read");
    }
    Write(buffer.data(), n);
    left -= n;
  }
  fclose(in);
  volume_->hasEntries = true;
  lastName_.clear();
  if (directory) {
    summary_.directories++;
  } else if (entry) {
    summary_.files++;
    summary_.unpackedBytes += block.unpacked;
    summary_.packedBytes += block.packed;
  }
}

namespace {

// Where the packed bytes of an entry come from: a file on disk read in pieces (stored entries),
// or a buffer in memory (encoded entries and in-memory data).
class PackedStream {
 public:
  PackedStream(FILE* file, const uint8_t* data, uint64_t size) : file_(file), data_(data), size_(size) {}
  // Copies the next n bytes to out (n <= buffer size of the caller).
  void Read(uint8_t* out, size_t n, const std::string& name) {
    if (file_) {
      if (fread(out, 1, n, file_) != n) throw WriterError(name + " changed while it was read");
    } else {
      memcpy(out, data_ + pos_, n);
    }
    pos_ += n;
  }

 private:
  FILE* file_;
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};

}  // namespace

void ArchiveWriter::PrepareEntry(const FileEntrySpec& item, EntryEncoder* encoder,
                                 const std::optional<std::string>& password, PreparedEntry* out,
                                 const std::function<void(uint64_t bytes)>& coded) {
  // Progress inside the entry: the most the encoder has reported, once; the rest at the end.
  uint64_t reported = 0, whole = 0;
  auto report = [&](uint64_t done) {
    if (done > reported && done <= whole) {
      coded(done - reported);
      reported = done;
    }
  };
  struct Unset {
    EntryEncoder* encoder;
    ~Unset() { encoder->progress = nullptr; }
  } unset{encoder};
  if (coded) encoder->progress = report;
  try {
    std::vector<uint8_t> contents;
    if (!item.diskPath.empty()) {
      std::unique_ptr<FILE, FileCloser> file(fopen(item.diskPath.string().c_str(), "rb"));
      if (!file) throw WriterError("cannot open " + item.diskPath.string() + ": " + strerror(errno));
      struct stat st;
      if (fstat(fileno(file.get()), &st) != 0) throw WriterError("cannot read " + item.diskPath.string());
      uint64_t size = (uint64_t)st.st_size;
      whole = size;
      if (encoder->EncodesInPieces(size)) {
        // Too large to hold whole: read piece by piece as the encoder takes it.
        uint32_t crc = 0xFFFFFFFFu;
        auto read = [&](uint8_t* out, size_t n) {
          if (fread(out, 1, n, file.get()) != n) return false;
          crc = Crc32Update(crc, out, n);
          return true;
        };
        try {
          out->encoded = encoder->EncodePieces(size, read);
        } catch (const LzReadError&) {
          throw WriterError(item.diskPath.string() + " changed while it was read");
        } catch (const std::invalid_argument& e) {
          throw WriterError("cannot compress " + item.name + ": " + e.what());
        }
        uint8_t extra;
        if (fread(&extra, 1, 1, file.get()) == 1)
          throw WriterError(item.diskPath.string() + " changed while it was read");
        out->crc = crc;
        out->size = size;
        if (password && !out->encoded.storeFromSource) EncryptEntryBytes(out->encoded.packed, *password);
        if (coded) report(size);
        return;
      }
      contents.resize(size);
      if (size && fread(contents.data(), 1, size, file.get()) != size)
        throw WriterError(item.diskPath.string() + " changed while it was read");
    }
    const std::vector<uint8_t>& data = item.diskPath.empty() ? item.data : contents;
    whole = data.size();
    EncodedEntry& encoded = out->encoded;
    try {
      encoded = encoder->Encode(data.data(), data.size());
    } catch (const std::invalid_argument& e) {
      throw WriterError("cannot compress " + item.name + ": " + e.what());
    }
    uint32_t crc = 0xFFFFFFFFu;
    // An empty vector may have no data pointer, which the CRC routine answers with 0.
    if (!encoded.crcPrefix.empty())
      crc = Crc32Update(crc, encoded.crcPrefix.data(), encoded.crcPrefix.size());
    if (!data.empty()) crc = Crc32Update(crc, data.data(), data.size());
    out->crc = crc;
    out->size = data.size();
    if (password) EncryptEntryBytes(encoded.packed, *password);
    if (coded) report(whole);
  } catch (...) {
    out->error = std::current_exception();
  }
}

void ArchiveWriter::RunJob(StreamJob& job, EntryEncoder* encoder,
                           const std::optional<std::string>& password,
                           const std::function<void(uint64_t bytes)>& coded) {
  for (size_t i = 0; i < job.entries.size(); ++i) {
    PrepareEntry(job.entries[i], encoder, password, &job.results[i], coded);
    // The writer stops at a failed entry; what follows it in the stream is not needed.
    if (job.results[i].error) break;
  }
}

void ArchiveWriter::SubmitJob(std::shared_ptr<StreamJob> job) {
  job->submitted = true;
  EntryEncoder* shared = options_.encoder;
  const bool apart = streamsApart_;
  const std::optional<std::string>* password = &options_.entryPassword;
  // Bytes coded, for the progress display: counted by the workers, told by this thread (at
  // once when the job runs on it).
  std::function<void(uint64_t)> coded;
  if (options_.progress) {
    const bool here = pool_->threads() == 0;
    coded = [this, here](uint64_t bytes) {
      coded_.fetch_add(bytes);
      if (here) ReportCoded();
    };
  }
  pool_->Submit([job, shared, apart, password, coded] {
    std::unique_ptr<EntryEncoder> own;
    EntryEncoder* encoder = shared;
    if (apart) {
      try {
        // A group of one entry is a stand-alone entry.
        own = shared->NewStream(job->bytes, job->entries.size() > 1);
        encoder = own.get();
      } catch (...) {
        job->results[0].error = std::current_exception();
        job->Finish();
        return;
      }
    }
    RunJob(*job, encoder, *password, coded);
    job->Finish();
  });
}

void ArchiveWriter::CloseGroup() {
  if (!openGroup_) return;
  std::shared_ptr<StreamJob> job = std::move(openGroup_);
  openGroup_.reset();
  SubmitJob(job);
}

void ArchiveWriter::QueueAction(std::function<void()> write) {
  QueuedItem item;
  item.write = std::move(write);
  queue_.push_back(std::move(item));
  Pump();
}

void ArchiveWriter::QueueFile(const FileEntrySpec& item, const std::string& stored, uint64_t size) {
  if (!options_.encoder) {
    // Stored entries stream from their files when their turn comes.
    QueueAction([this, item, stored] { WriteFileEntry(item, stored); });
    return;
  }
  const bool grouped =
      streamsApart_ && options_.solid && !options_.encoder->StandsAlone(item);
  if (streamsApart_ && options_.solid && openGroup_ &&
      (!grouped || openGroup_->bytes + size > options_.solidGroupBytes))
    CloseGroup();
  // Bounded memory: what is in flight is written before more is read (never the open group:
  // its bounds must not depend on timing or the number of threads).
  while (!queue_.empty() && inFlight_ + size > inFlightLimit_ && queue_.front().job != openGroup_)
    WriteFront();
  std::shared_ptr<StreamJob> job;
  if (grouped) {
    if (!openGroup_) openGroup_ = std::make_shared<StreamJob>();
    job = openGroup_;
  } else {
    job = std::make_shared<StreamJob>();
  }
  job->entries.push_back(item);
  job->results.emplace_back();
  job->bytes += size;
  inFlight_ += size;
  QueuedItem q;
  q.job = job;
  q.index = job->entries.size() - 1;
  q.bytes = size;
  q.stored = stored;
  queue_.push_back(std::move(q));
  if (!grouped) SubmitJob(job);
  else if (openGroup_->bytes >= options_.solidGroupBytes) CloseGroup();
  Pump();
}

void ArchiveWriter::ReportCoded() {
  const uint64_t now = coded_.load();
  if (now > reportedCoded_ && options_.progress) options_.progress(now - reportedCoded_);
  reportedCoded_ = now;
}

void ArchiveWriter::Pump() {
  while (!queue_.empty()) {
    QueuedItem& front = queue_.front();
    if (front.job && (!front.job->submitted || !front.job->Done())) break;
    WriteFront();
  }
}

void ArchiveWriter::WriteFront() {
  QueuedItem item = std::move(queue_.front());
  queue_.pop_front();
  if (!item.job) {
    item.write();
    return;
  }
  StreamJob& job = *item.job;
  if (!job.submitted) CloseGroup();  // the open group is needed now
  // Waiting, the progress display goes on with what the workers have coded.
  while (!job.WaitFor(std::chrono::milliseconds(100))) ReportCoded();
  ReportCoded();
  WriteFileEntry(job.entries[item.index], item.stored, &job.results[item.index]);
  // The entry's memory goes as soon as it is written.
  job.entries[item.index] = FileEntrySpec();
  job.results[item.index] = PreparedEntry();
  inFlight_ -= item.bytes;
}

void ArchiveWriter::Drain() {
  CloseGroup();
  while (!queue_.empty()) WriteFront();
}

void ArchiveWriter::WriteFileEntry(const FileEntrySpec& item, const std::string& stored,
                                   PreparedEntry* prepared) {
  // Two entries of one name in a row would read as a file continued from the previous volume.
  if (stored == lastName_) throw WriterError("the name " + item.name + " is added twice in a row");
  if (prepared && prepared->error) std::rethrow_exception(prepared->error);
  // Its bytes were counted for the progress display as they were encoded.
  const bool counted = prepared != nullptr;
  // Data that did not shrink, too large to have been held: stored, read again.
  if (prepared && prepared->encoded.storeFromSource) prepared = nullptr;

  std::unique_ptr<FILE, FileCloser> file;
  uint64_t size = item.data.size();
  if (prepared) {
    size = prepared->size;
  } else if (!item.diskPath.empty()) {
    file.reset(fopen(item.diskPath.string().c_str(), "rb"));
    if (!file) throw WriterError("cannot open " + item.diskPath.string() + ": " + strerror(errno));
    struct stat st;
    if (fstat(fileno(file.get()), &st) != 0) throw WriterError("cannot read " + item.diskPath.string());
    size = (uint64_t)st.st_size;
  }

  // Encoded entries are made whole in memory first; stored entries stream from the file.
  EncodedEntry encoded;
  std::vector<uint8_t> contents;
  const uint8_t* packedData = nullptr;
  uint32_t crc = 0xFFFFFFFFu;
  bool crcKnown = false;
  if (prepared) {
    // Read, encoded and enciphered already (PrepareEntry).
    encoded = std::move(prepared->encoded);
    crc = prepared->crc;
    crcKnown = true;
    packedData = encoded.packed.data();
  } else {
    encoded.method = kMethodStored;
    if (!file) packedData = item.data.data();
  }
  if (options_.entryPassword && !prepared) {
    // The whole packed stream is enciphered at once, so stored data is read whole too.
    if (file) {
      contents.resize(size);
      if (size && fread(contents.data(), 1, size, file.get()) != size)
        throw WriterError(item.diskPath.string() + " changed while it was read");
      file.reset();
    }
    const std::vector<uint8_t>& data = item.diskPath.empty() ? item.data : contents;
    encoded.packed = data;
    crc = data.empty() ? 0xFFFFFFFFu : Crc32Update(0xFFFFFFFFu, data.data(), data.size());
    crcKnown = true;
    EncryptEntryBytes(encoded.packed, *options_.entryPassword);
    packedData = encoded.packed.data();
  }
  uint64_t packedTotal = prepared || options_.entryPassword ? encoded.packed.size() : size;
  PackedStream stream(file.get(), packedData, packedTotal);
  // The packed bytes are the file's own bytes only when it is stored in the clear; otherwise
  // the file has been taken in whole by now.
  bool streamed = !prepared && !options_.entryPassword;
  if (!counted && !streamed && options_.progress) options_.progress(size);

  bool large = item.large || options_.forceLarge || size > 0xFFFFFFFFu || packedTotal > 0xFFFFFFFFu;
  FileHeaderFields f;
  f.name = stored;
  f.filterHeaderPresent = encoded.filterHeaderPresent;
  f.infoCode = options_.infoCode;
  f.version = options_.version;
  f.method = encoded.method;
  f.attributes = item.attributes & ~0x10u;
  f.dosDateTime = item.dosDateTime;
  f.unpackedSize = size;
  uint16_t baseFlags = encoded.flags;
  if (large) baseFlags |= FHF_LARGE;
  if (options_.nameEncoding == TextEncoding::kOem) baseFlags |= FHF_OEM_TEXT;
  if (options_.entryPassword) baseFlags |= FHF_ENCRYPTED;

  std::vector<uint8_t> ext = ExtensionChain(ChainOf(item.extensions, item.permissions));
  std::vector<uint8_t> comment;
  if (item.comment) comment = Disk(BuildCommentBlock(*item.comment));
  else if (!item.copiedComment.empty()) comment = Disk(item.copiedComment);

  uint64_t remaining = packedTotal;
  uint32_t runningCrc = 0xFFFFFFFFu;
  std::vector<uint8_t> buffer(1 << 16);
  bool first = true;
  for (;;) {
    uint16_t flags = baseFlags;
    if (!first) flags |= FHF_FROM_PREV_VOLUME;
    const std::vector<uint8_t> noBytes;
    const std::vector<uint8_t>& partExt = first ? ext : noBytes;
    const std::vector<uint8_t>& partComment = first ? comment : noBytes;
    if (!partExt.empty()) flags |= FHF_EXTRA;
    if (!partComment.empty()) flags |= FHF_COMMENT;
    f.flags = flags;
    uint64_t headerBytes = Disk(BuildFileHeader(f)).size() + partExt.size() + partComment.size();
    // A part needs its header and at least one byte of data (or all of an empty file).
    uint64_t need = headerBytes + (remaining ? 1 : 0);
    if (need > SpaceLeft()) {
      if (!volume_->hasEntries) throw VolumeSizeError("the volume size is too small for " + item.name);
      CloseVolume(false);
      volumeIndex_++;
      OpenVolume();
      if (need > SpaceLeft()) throw VolumeSizeError("the volume size is too small for " + item.name);
    }
    uint64_t part = std::min<uint64_t>(remaining, SpaceLeft() - headerBytes);
    bool more = part < remaining;
    if (more) f.flags |= FHF_TO_NEXT_VOLUME;
    f.packedSize = part;

    // The header is written first and rewritten once the part's CRC is known.
    long headerPos = ftell(volume_->file);
    f.dataCrc = crcKnown && !more ? crc : runningCrc;
    Write(Disk(BuildFileHeader(f)));
    Write(partExt);
    Write(partComment);
    for (uint64_t left = part; left;) {
      size_t n = (size_t)std::min<uint64_t>(left, buffer.size());
      stream.Read(buffer.data(), n, item.name);
      if (!crcKnown) runningCrc = Crc32Update(runningCrc, buffer.data(), n);
      Write(buffer.data(), n);
      left -= n;
      if (streamed && !counted && options_.progress) options_.progress(n);
    }
    remaining -= part;
    if (!crcKnown) {
      f.dataCrc = runningCrc;
      std::vector<uint8_t> header = Disk(BuildFileHeader(f));
      long end = ftell(volume_->file);
      if (headerPos < 0 || end < 0 || fseek(volume_->file, headerPos, SEEK_SET) != 0 ||
          fwrite(header.data(), 1, header.size(), volume_->file) != header.size() ||
          fseek(volume_->file, end, SEEK_SET) != 0)
        throw WriterError("cannot write " + volume_->path);
    }
    volume_->hasEntries = true;
    summary_.packedBytes += part;
    first = false;
    if (!more) break;
  }
  if (file) {
    // A file that grew while it was read would be stored cut; say so.
    uint8_t extra;
    if (fread(&extra, 1, 1, file.get()) == 1) throw WriterError(item.name + " changed while it was read");
  }
  lastName_ = stored;
  summary_.files++;
  summary_.unpackedBytes += size;
}

bool ArchiveWriter::IsOwnVolume(const fs::path& p) const {
  struct stat st;
  if (stat(p.string().c_str(), &st) == 0)
    for (const auto& [device, inode] : ownFiles_)
      if ((uint64_t)st.st_dev == device && (uint64_t)st.st_ino == inode) return true;
  std::error_code ec;
  for (const std::string& v : summary_.volumes)
    if (fs::equivalent(p, v, ec)) return true;
  // Volumes a later part of this run may still create: same folder, same stem, .NNN.
  fs::path first = fs::absolute(path_, ec);
  fs::path candidate = fs::absolute(p, ec);
  if (candidate.parent_path() != first.parent_path()) return false;
  std::string ext = candidate.extension().string();
  return options_.volumeSize && candidate.stem() == first.stem() && ext.size() >= 4 &&
         std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a walk from one path on the command line knows: the tree it stays in and the folders it
// is inside of, to tell links that lead out of the tree or into a loop.
struct ArchiveWriter::WalkScope {
  std::string root;  // the folder given, as the system resolves it (no links)
  std::vector<std::pair<uint64_t, uint64_t>> open;  // device, inode of the folders being walked
  bool IsOpen(const struct stat& st) const {
    for (const auto& [device, inode] : open)
      if (device == (uint64_t)st.st_dev && inode == (uint64_t)st.st_ino) return true;
    return false;
  }
};

namespace {

std::string Resolved(const fs::path& p, int* error) {
  char* r = realpath(p.string().c_str(), nullptr);
  if (!r) {
    *error = errno;
    return std::string();
  }
  std::string out = r;
  free(r);
  return out;
}

bool Inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

}  // namespace

bool ArchiveWriter::FollowLink(const fs::path& link, const WalkScope& scope) {
  char target[4096];
  ssize_t n = readlink(link.string().c_str(), target, sizeof target - 1);
  target[n < 0 ? 0 : n] = 0;
  std::string line = "symbolic link " + link.string() + " -> " + target;
  int error = 0;
  std::string resolved = Resolved(link, &error);
  struct stat st;
  std::string why;
  if (resolved.empty()) {
    why = error == ELOOP    ? std::string("a loop of links")
          : error == ENOENT ? std::string("it points nowhere")
                            : std::string("cannot follow it: ") + strerror(error);
  } else if (!Inside(resolved, scope.root)) {
    why = "it points outside " + scope.root;
  } else if (stat(link.string().c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) {
    why = "it points to neither a file nor a folder";
  } else if (S_ISDIR(st.st_mode) && scope.IsOpen(st)) {
    why = "a loop: it points to a folder it is in";
  }
  if (!why.empty()) {
    Warn("warning: skipped " + line + " (" + why + ")");
    return false;
  }
  if (options_.note) options_.note("followed " + line);
  return true;
}

void ArchiveWriter::Walk(const fs::path& diskPath, const std::string& clean, bool top,
                         std::vector<WalkedEntry>* out, WalkScope* scope) {
  struct stat info;
  if (stat(diskPath.string().c_str(), &info) != 0) {
    if (top) throw WriterError("cannot find " + diskPath.string());
    throw WriterError("cannot read " + diskPath.string() + ": " + strerror(errno));
  }
  bool directory = S_ISDIR(info.st_mode);
  if (!directory && !S_ISREG(info.st_mode)) {
    if (top) throw WriterError(diskPath.string() + " is not a regular file");
    return;  // devices, FIFOs, sockets
  }
  if (!directory && IsOwnVolume(diskPath)) return;
  if (clean.empty() && !directory) throw WriterError("empty name for \"" + diskPath.string() + "\"");
  if (directory && !top && scope->IsOpen(info)) {
    // A folder mounted inside itself.
    Warn("warning: skipped " + diskPath.string() + " (a loop: it is a folder it is in)");
    return;
  }
  if (!clean.empty()) {
    std::string stored, reason;
    if (!EncodeName(clean, options_.nameEncoding, &stored, &reason)) {
      if (!options_.skipUnstorable)
        throw UnstorableNameError("cannot store " + diskPath.string() + ": " + reason);
      Warn("warning: left out " + diskPath.string() + (directory ? " and everything in it" : "") +
           ": " + reason);
      summary_.skipped.push_back(diskPath.string());
      return;
    }
  }
  std::string base = diskPath.filename().string();
  uint32_t attributes = 0;
  if (!(info.st_mode & S_IWUSR)) attributes |= 0x01;
  if (!base.empty() && base[0] == '.' && base != "." && base != "..") attributes |= 0x02;
  WalkedEntry e;
  e.directory = directory;
  e.file.name = clean;
  e.file.diskPath = diskPath;
  e.file.attributes = attributes | (directory ? 0x10 : 0x20);
  e.file.dosDateTime = DosDateTimeFromUnix((int64_t)info.st_mtime);
  if (options_.recordPermissions) e.file.permissions = (uint16_t)(info.st_mode & kPermissionBits);
  if (options_.entryComment && !clean.empty()) e.file.comment = options_.entryComment(clean);
  if (!directory) {
    out->push_back(std::move(e));
    return;
  }
  if (top) {
    int error = 0;
    scope->root = Resolved(diskPath, &error);
    if (scope->root.empty()) throw WriterError("cannot read " + diskPath.string() + ": " + strerror(error));
  }
  if (!clean.empty()) out->push_back(std::move(e));  // the top of a tree given as "." has no name
  std::error_code ec;
  std::vector<fs::path> children;
  for (const fs::directory_entry& c : fs::directory_iterator(diskPath, ec)) children.push_back(c.path());
  if (ec) throw WriterError("cannot read the folder " + diskPath.string() + ": " + ec.message());
  std::sort(children.begin(), children.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  scope->open.push_back({(uint64_t)info.st_dev, (uint64_t)info.st_ino});
  for (const fs::path& c : children) {
    struct stat st;
    if (lstat(c.string().c_str(), &st) != 0) throw WriterError("cannot read " + c.string() + ": " + strerror(errno));
    if (S_ISLNK(st.st_mode) ? !FollowLink(c, *scope) : !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      continue;  // devices, sockets, ...
    if (IsOwnVolume(c)) continue;
    std::string name = c.filename().string();
    Walk(c, clean.empty() ? CleanEntryName(name) : clean + "\\" + CleanEntryName(name), false, out,
         scope);
  }
  scope->open.pop_back();
}

std::vector<ArchiveWriter::WalkedEntry> ArchiveWriter::WalkPath(const fs::path& diskPath,
                                                                const std::string& storedName) {
  std::vector<WalkedEntry> out;
  WalkScope scope;
  Walk(diskPath, CleanEntryName(storedName), true, &out, &scope);
  return out;
}

void ArchiveWriter::AddWalked(const WalkedEntry& e) {
  if (e.directory) {
    DirEntrySpec d;
    d.name = e.file.name;
    d.attributes = e.file.attributes;
    d.dosDateTime = e.file.dosDateTime;
    d.comment = e.file.comment;
    d.permissions = e.file.permissions;
    AddDirectory(d);
  } else {
    AddFile(e.file);
  }
}

void ArchiveWriter::AddPath(const fs::path& diskPath, const std::string& storedName) {
  for (const WalkedEntry& e : WalkPath(diskPath, storedName)) AddWalked(e);
}

WriterSummary ArchiveWriter::Close() {
  if (!closed_) {
    Drain();
    CloseVolume(true);
    closed_ = true;
  }
  return summary_;
}

const std::string& ArchiveWriter::TemporaryPath(size_t index) const {
  return outputs_.at(index)->temporaryPath();
}

namespace {

// True when the file at path begins with the main header of a volume of a multi-volume set.
bool IsSetVolume(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t h[kMainHeaderSize];
  bool ok = fread(h, 1, sizeof h, f) == sizeof h;
  fclose(f);
  return ok && h[2] == kBlockMain && memcmp(h + 7, kMainMarker, sizeof kMainMarker) == 0 &&
         (LoadLe16(h + 3) & MHF_MULTIVOLUME) != 0;
}

}  // namespace

void ArchiveWriter::Commit() {
  if (finished_) return;
  Close();
  for (auto& o : outputs_) o->Commit();
  finished_ = true;
  // Volumes of an earlier, longer set of this name would read as the continuation of this one.
  for (uint32_t k = (uint32_t)outputs_.size();; k++) {
    std::string name = VolumeFileName(path_, k);
    if (!IsSetVolume(name) || remove(name.c_str()) != 0) break;
  }
}

WriterSummary ArchiveWriter::Finish() {
  Commit();
  return summary_;
}

// ---------------------------------------------------------------------------------------------
// The LZ compressor as an entry encoder.

namespace {

class LzEntryEncoder : public EntryEncoder {
 public:
  LzEntryEncoder(int level, bool solid, uint32_t dictionarySize, bool multimedia)
      : options_(LzOptions::ForLevel(level, dictionarySize)), solid_(solid) {
    options_.allowMultimedia = multimedia;
    if (solid_) state_ = std::make_unique<LzEncoderState>();
  }
  LzEntryEncoder(const LzOptions& options, bool solid) : options_(options), solid_(solid) {
    if (solid_) state_ = std::make_unique<LzEncoderState>();
  }

  std::unique_ptr<EntryEncoder> NewStream(uint64_t streamBytes, bool solid) const override {
    LzOptions o = options_;
    // A solid group needs no window beyond its own bytes (as a stand-alone entry, which the
    // compressor cuts itself): less to set up for the coder, less memory for the decoder.
    if (solid)
      while (o.dictionarySize > kLzMinDictionary && (o.dictionarySize >> 1) >= streamBytes)
        o.dictionarySize >>= 1;
    return std::make_unique<LzEntryEncoder>(o, solid);
  }

  EncodedEntry Encode(const uint8_t* data, size_t size) override {
    EncodedEntry e;
    LzEntryResult r;
    options_.progress = progress;
    if (solid_ || size) r = CompressEntry(data, size, options_, state_.get());
    // Outside a solid stream, data that does not shrink is stored as it is. (Inside one every
    // entry must go through the compressor: the next entry's window continues from it.)
    if (!solid_ && (size == 0 || r.packed.size() >= size)) {
      e.packed.assign(data, data + size);
      e.method = kMethodStored;
      return e;
    }
    return Result(std::move(r));
  }

  bool EncodesInPieces(uint64_t size) const override {
    return LzCodesInPieces(size, options_, state_.get());
  }

  EncodedEntry EncodePieces(uint64_t size,
                            const std::function<bool(uint8_t*, size_t)>& read) override {
    options_.progress = progress;
    LzEntryResult r = CompressEntryPieces(size, read, options_, state_.get());
    if (!solid_ && r.packed.size() >= size) {
      EncodedEntry e;
      e.method = kMethodStored;
      e.storeFromSource = true;
      return e;
    }
    return Result(std::move(r));
  }

 private:
  static EncodedEntry Result(LzEntryResult r) {
    EncodedEntry e;
    e.packed = std::move(r.packed);
    e.method = r.method;
    e.filterHeaderPresent = r.filterHeaderPresent;
    e.flags = (uint16_t)((r.dictionaryCode << kDictShift) & FHF_DICT_MASK);
    if (r.solid) e.flags |= FHF_SOLID;
    return e;
  }

  LzOptions options_;
  bool solid_;
  std::unique_ptr<LzEncoderState> state_;
};

}  // namespace

std::unique_ptr<EntryEncoder> MakeLzEntryEncoder(int level, bool solid, uint32_t dictionarySize,
                                                 bool multimedia) {
  if (level < 1 || level > kLzMaxLevel) throw WriterError("compression levels are 1 to 5");
  try {
    return std::make_unique<LzEntryEncoder>(level, solid, dictionarySize, multimedia);
  } catch (const std::invalid_argument& e) {
    throw WriterError(e.what());
  }
}
