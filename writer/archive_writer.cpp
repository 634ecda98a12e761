#include "writer/archive_writer.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "archive/block_format.h"
#include "archive/crc32.h"
#include "platform/platform.h"
#include "writer/archive_scan.h"
#include "writer/crypt_blocks.h"
#include "writer/entry_file.h"
#include "writer/entry_names.h"
#include "writer/entry_queue.h"
#include "writer/prepared_entry.h"
#include "writer/stored_header.h"
#include "writer/volume_writer.h"

namespace fs = std::filesystem;

ArchiveWriter::ArchiveWriter(const std::string& path, WriterOptions options)
    : path_(path), options_(std::move(options)) {
  queue_ = std::make_unique<EntryQueue>(
      options_, [this](const FileEntryInput& item, const std::string& stored,
                       PreparedEntry* prepared) { WriteFileEntry(item, stored, prepared); });
  if (options_.nameEncoding == TextEncoding::kUtf16)
    throw WriterError("names are stored in code page 1252 or the OEM code page");
  volumes_ = std::make_unique<VolumeWriter>(path_, options_);
}

// A writer destroyed before Commit (an error on the way) removes its temporary files: no
// half-written archive is left, and the files that had the volumes' names are as they were.
ArchiveWriter::~ArchiveWriter() {
  queue_.reset();  // the running jobs end before anything they use goes
  if (options_.entryPassword) WipeString(*options_.entryPassword);
  if (options_.headerPassword) WipeString(*options_.headerPassword);
}

std::vector<uint8_t> ArchiveWriter::Disk(std::vector<uint8_t> header) const {
  return StoredHeader(std::move(header), options_.headerPassword);
}

void ArchiveWriter::Warn(const std::string& line) {
  if (options_.warn) options_.warn(line);
}

bool ArchiveWriter::RegisterName(const std::string& name, const NameRegistry::Source& source) {
  std::string twin;
  if (!names_.Add(name, source, &twin)) return false;
  if (!twin.empty()) {
    summary_.caseClashes.push_back({twin, name});
    Warn("warning: " + twin + " and " + name +
         " differ only in case (on Windows one replaces the other or stops the extraction at a "
         "replace prompt)");
  }
  return true;
}

bool ArchiveWriter::HasName(const std::string& name) const {
  return names_.Has(CleanEntryName(name));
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
    // FHF_EXTRA says that another block follows in the chain. It is set on all but the last block
    // and cleared there, whatever the caller put in. The block that owns the chain needs the flag
    // as well, which the callers of this method set.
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
  queue_->QueueAction([this, bytes] {
    if (bytes.size() > volumes_->SpaceLeft()) volumes_->StartNext();
    volumes_->Write(bytes);
  });
}

void ArchiveWriter::AddDirectory(const DirEntryInput& item) {
  std::string stored = StoredEntryName(item.name, options_.nameEncoding);
  if (!RegisterName(CleanEntryName(item.name), {"", true, 0, 0})) return;
  uint16_t flags = options_.nameEncoding == TextEncoding::kOem ? FHF_OEM_TEXT : 0;
  std::vector<RawBlock> chain = ChainOf(item.extensions, item.permissions);
  if (!chain.empty()) flags |= FHF_EXTRA;
  if (item.comment || !item.copiedComment.empty()) flags |= FHF_COMMENT;
  std::vector<uint8_t> bytes = Disk(BuildDirHeader(stored, flags, item.attributes | kAttrDirectory, item.dosDateTime));
  std::vector<uint8_t> ext = ExtensionChain(chain);
  bytes.insert(bytes.end(), ext.begin(), ext.end());
  if (item.comment || !item.copiedComment.empty()) {
    std::vector<uint8_t> c = Disk(item.comment ? BuildCommentBlock(*item.comment) : item.copiedComment);
    bytes.insert(bytes.end(), c.begin(), c.end());
  }
  std::string name = item.name;
  queue_->QueueAction([this, bytes, name, stored] {
    if (bytes.size() > volumes_->SpaceLeft()) volumes_->StartNextFor(name);
    volumes_->Write(bytes);
    volumes_->MarkEntry();
    lastName_ = stored;
    summary_.directories++;
  });
}

void ArchiveWriter::AddFile(const FileEntryInput& item) {
  std::string stored = StoredEntryName(item.name, options_.nameEncoding);
  struct stat st = {};
  if (!item.diskPath.empty() && stat(item.diskPath.string().c_str(), &st) != 0)
    throw WriterError("cannot open " + item.diskPath.string() + ": " + strerror(errno));
  if (!RegisterName(CleanEntryName(item.name),
                    {item.diskPath.string(), false, (uint64_t)st.st_dev, (uint64_t)st.st_ino}))
    return;
  queue_->QueueFile(item, stored, item.diskPath.empty() ? item.data.size() : (uint64_t)st.st_size);
}

void ArchiveWriter::AddCopiedBlock(const std::string& archivePath, const ScannedBlock& block) {
  // Blocks other than entries are carried along without a name of their own.
  bool entry = block.kind != ScannedBlock::kOther;
  bool directory = block.kind == ScannedBlock::kDirectory;
  if (entry && !RegisterName(block.name, {"", directory, 0, 0})) return;
  queue_->QueueAction([this, archivePath, block] { WriteCopiedBlock(archivePath, block); });
}

void ArchiveWriter::WriteCopiedBlock(const std::string& archivePath, const ScannedBlock& block) {
  bool entry = block.kind != ScannedBlock::kOther;
  bool directory = block.kind == ScannedBlock::kDirectory;
  volumes_->MakeRoom(block.size, block.name);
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
    volumes_->Write(buffer.data(), n);
    left -= n;
  }
  fclose(in);
  volumes_->MarkEntry();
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

// The packed bytes of one file entry as the writer copies them into its parts, and what the
// headers say of them. Encoded entries come whole in memory (PrepareEntry); a stored entry is
// copied from its file piece by piece, or, with an entry password, read whole and enciphered
// at once (the cipher runs over the whole packed stream).
class EntryPayload {
 public:
  // prepared: the encoded entry, or null for a stored one.
  EntryPayload(const FileEntryInput& item, PreparedEntry* prepared,
               const std::optional<std::string>& password) {
    if (prepared) {
      encoded_ = std::move(prepared->encoded);
      crc_ = prepared->crc;
      crcKnown_ = true;
      unpackedSize_ = prepared->size;
      packedSize_ = encoded_.packed.size();
      memory_ = encoded_.packed.data();
      return;
    }
    encoded_.method = kMethodStored;
    if (!item.diskPath.empty()) {
      file_ = std::make_unique<EntryFile>(item.diskPath);
      unpackedSize_ = file_->size();
    } else {
      unpackedSize_ = item.data.size();
      memory_ = item.data.data();
    }
    if (!password) {
      ownBytes_ = true;
      packedSize_ = unpackedSize_;
      return;
    }
    if (file_) {
      encoded_.packed = file_->ReadWhole();
      file_.reset();
    } else {
      encoded_.packed = item.data;
    }
    const std::vector<uint8_t>& data = encoded_.packed;
    crc_ = data.empty() ? 0xFFFFFFFFu : Crc32Update(0xFFFFFFFFu, data.data(), data.size());
    crcKnown_ = true;
    EncryptEntryBytes(encoded_.packed, *password);
    packedSize_ = encoded_.packed.size();
    memory_ = encoded_.packed.data();
  }

  // Method, filter byte and header flags (FHF_SOLID, the dictionary).
  const EncodedEntry& encoded() const { return encoded_; }
  uint64_t unpackedSize() const { return unpackedSize_; }
  uint64_t packedSize() const { return packedSize_; }
  // The DataCrc when it is known before the data is copied; otherwise the writer takes it of
  // the bytes as it copies them (they are the data itself then).
  bool crcKnown() const { return crcKnown_; }
  uint32_t crc() const { return crc_; }
  // True when the packed bytes are the entry's data as it is: stored in the clear.
  bool ownBytes() const { return ownBytes_; }

  // Copies the next n packed bytes to out.
  void Read(uint8_t* out, size_t n, const std::string& name) {
    if (file_) {
      if (!file_->Read(out, n)) throw WriterError(name + " changed while it was read");
    } else {
      memcpy(out, memory_ + position_, n);
    }
    position_ += n;
  }
  // True when the file copied from has grown since it was opened.
  bool FileGrew() { return file_ && file_->HasMore(); }

 private:
  EncodedEntry encoded_;
  uint64_t unpackedSize_ = 0;
  uint64_t packedSize_ = 0;
  bool crcKnown_ = false;
  uint32_t crc_ = 0xFFFFFFFFu;
  bool ownBytes_ = false;
  std::unique_ptr<EntryFile> file_;
  const uint8_t* memory_ = nullptr;
  uint64_t position_ = 0;
};

}  // namespace

void ArchiveWriter::WriteFileEntry(const FileEntryInput& item, const std::string& stored,
                                   PreparedEntry* prepared) {
  // Two entries of one name in a row would read as a file continued from the previous volume.
  if (stored == lastName_) throw WriterError("the name " + item.name + " is added twice in a row");
  if (prepared && prepared->error) std::rethrow_exception(prepared->error);
  // Its bytes were counted for the progress display as they were encoded.
  const bool counted = prepared != nullptr;
  // Data that did not shrink, too large to have been held: stored, read again.
  if (prepared && prepared->encoded.storeFromSource) prepared = nullptr;
  EntryPayload payload(item, prepared, options_.entryPassword);
  const bool progressByPiece = !counted && payload.ownBytes() && options_.progress;
  if (!counted && !payload.ownBytes() && options_.progress) options_.progress(payload.unpackedSize());

  const bool large = item.large || options_.forceLarge || payload.unpackedSize() > 0xFFFFFFFFu ||
                     payload.packedSize() > 0xFFFFFFFFu;
  FileHeaderFields f;
  f.name = stored;
  f.filterHeaderPresent = payload.encoded().filterHeaderPresent;
  f.infoCode = options_.infoCode;
  f.version = options_.version;
  f.method = payload.encoded().method;
  f.attributes = item.attributes & ~kAttrDirectory;
  f.dosDateTime = item.dosDateTime;
  f.unpackedSize = payload.unpackedSize();
  uint16_t baseFlags = payload.encoded().flags;
  if (large) baseFlags |= FHF_LARGE;
  if (options_.nameEncoding == TextEncoding::kOem) baseFlags |= FHF_OEM_TEXT;
  if (options_.entryPassword) baseFlags |= FHF_ENCRYPTED;

  // The extension chain and the comment go with the first part only.
  const std::vector<uint8_t> ext = ExtensionChain(ChainOf(item.extensions, item.permissions));
  std::vector<uint8_t> comment;
  if (item.comment) comment = Disk(BuildCommentBlock(*item.comment));
  else if (!item.copiedComment.empty()) comment = Disk(item.copiedComment);
  const std::vector<uint8_t> noBytes;

  // Every part's header has the same size: only its flags, sizes and CRC differ.
  const uint64_t headerSize =
      StoredHeaderSize(FileHeaderSize(stored.size(), large), options_.headerPassword);
  uint64_t remaining = payload.packedSize();
  uint32_t runningCrc = 0xFFFFFFFFu;
  std::vector<uint8_t> buffer(1 << 16);
  for (bool first = true;; first = false) {
    const std::vector<uint8_t>& partExt = first ? ext : noBytes;
    const std::vector<uint8_t>& partComment = first ? comment : noBytes;
    uint64_t headerBytes = headerSize + partExt.size() + partComment.size();
    // A part needs its header and at least one byte of data (or all of an empty file).
    volumes_->MakeRoom(headerBytes + (remaining ? 1 : 0), item.name);
    uint64_t part = std::min<uint64_t>(remaining, volumes_->SpaceLeft() - headerBytes);
    bool more = part < remaining;
    f.flags = baseFlags;
    if (!first) f.flags |= FHF_FROM_PREV_VOLUME;
    if (more) f.flags |= FHF_TO_NEXT_VOLUME;
    if (!partExt.empty()) f.flags |= FHF_EXTRA;
    if (!partComment.empty()) f.flags |= FHF_COMMENT;
    f.packedSize = part;
    // A CRC not known yet: the header goes out with the CRC so far (of the earlier parts) and
    // is written again with the part's once its data is copied.
    f.dataCrc = payload.crcKnown() && !more ? payload.crc() : runningCrc;
    std::vector<uint8_t> header = BuildFileHeader(f);
    const long headerPosition = volumes_->Position();
    volumes_->Write(Disk(header));
    volumes_->Write(partExt);
    volumes_->Write(partComment);
    for (uint64_t left = part; left;) {
      size_t n = (size_t)std::min<uint64_t>(left, buffer.size());
      payload.Read(buffer.data(), n, item.name);
      if (!payload.crcKnown()) runningCrc = Crc32Update(runningCrc, buffer.data(), n);
      volumes_->Write(buffer.data(), n);
      left -= n;
      if (progressByPiece) options_.progress(n);
    }
    remaining -= part;
    if (!payload.crcKnown()) {
      SetFileHeaderDataCrc(header, runningCrc);
      volumes_->Overwrite(headerPosition, Disk(header));
    }
    volumes_->MarkEntry();
    summary_.packedBytes += part;
    if (!more) break;
  }
  // A file that grew while it was read would be stored cut; say so.
  if (payload.FileGrew()) throw WriterError(item.name + " changed while it was read");
  lastName_ = stored;
  summary_.files++;
  summary_.unpackedBytes += payload.unpackedSize();
}

std::vector<ArchiveWriter::WalkedEntry> ArchiveWriter::WalkPath(const fs::path& diskPath,
                                                                const std::string& storedName) {
  return WalkTree(
      diskPath, storedName, options_,
      [this](const fs::path& p) { return volumes_->IsOwnVolume(p); }, &summary_.skipped);
}

void ArchiveWriter::AddWalked(const WalkedEntry& e) {
  if (e.directory) {
    DirEntryInput d;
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
    queue_->Drain();
    volumes_->CloseLast();
    closed_ = true;
  }
  summary_.volumes = volumes_->names();
  return summary_;
}

const std::string& ArchiveWriter::TemporaryPath(size_t index) const {
  return volumes_->TemporaryPath(index);
}

void ArchiveWriter::Commit() {
  if (finished_) return;
  Close();
  volumes_->Commit();
  finished_ = true;
}

WriterSummary ArchiveWriter::Finish() {
  Commit();
  return summary_;
}
