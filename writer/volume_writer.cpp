#include "writer/volume_writer.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "archive/archive_reader.h"
#include "archive/block_format.h"
#include "writer/block_builder.h"
#include "writer/output_file.h"
#include "writer/stored_header.h"
#include "writer/writer_error.h"
#include "writer/writer_options.h"

namespace fs = std::filesystem;

std::string VolumeFileName(const std::string& firstVolume, uint32_t index) {
  char ext[16];
  VolumeExtension(index, ext, sizeof ext);  // the reader's rule for the number
  size_t slash = firstVolume.find_last_of('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = firstVolume.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return firstVolume + ext;
  return firstVolume.substr(0, dot) + ext;
}

VolumeWriter::VolumeWriter(const std::string& path, const WriterOptions& options)
    : path_(path), options_(options) {
  if (options_.volumeSize) {
    uint64_t minimum = Reserve() + kMainHeaderSize + 300;
    if (options_.archiveComment)
      minimum += StoredHeader(BuildCommentBlock(*options_.archiveComment),
                              options_.headerPassword).size();
    if (options_.volumeSize < minimum)
      throw VolumeSizeError("a volume must hold at least " + std::to_string(minimum) + " bytes");
  }
  Open();
}

VolumeWriter::~VolumeWriter() = default;

uint64_t VolumeWriter::Reserve() const {
  const std::optional<std::string>& password = options_.headerPassword;
  uint64_t reserve = options_.endBlock ? StoredHeader(BuildEndBlock(), password).size() : 0;
  if (options_.recoveryCountA || options_.recoveryCountB)
    reserve += StoredHeader(BuildRecoveryHeader(0, 0, 0), password).size() +
               (options_.recoveryCountB * 256 + options_.recoveryCountA) * 2;
  return reserve;
}

uint64_t VolumeWriter::SpaceLeft() const {
  if (!options_.volumeSize) return UINT64_MAX;
  uint64_t used = size_ + Reserve();
  return used >= options_.volumeSize ? 0 : options_.volumeSize - used;
}

void VolumeWriter::Write(const uint8_t* data, size_t n) {
  if (n && fwrite(data, 1, n, file_) != n)
    throw WriterError("cannot write " + CurrentName() + ": " + strerror(errno));
  if (!parity_.empty()) {
    for (size_t i = 0; i < n; i++) {
      parity_[parityPos_] ^= data[i];
      if (++parityPos_ == parity_.size()) parityPos_ = 0;
    }
  }
  size_ += n;
}

long VolumeWriter::Position() const { return ftell(file_); }

// The parity byte of file offset p of the volume is parity_[p % parity_.size()] (the stripes
// start with the volume's first byte): bytes put back over earlier ones take the old ones out
// of it and put the new ones in, so that it covers the volume as it ends up.
void VolumeWriter::MendParity(uint64_t position, const uint8_t* before, const uint8_t* after,
                              size_t n) {
  if (parity_.empty()) return;
  for (size_t i = 0; i < n; i++) parity_[(position + i) % parity_.size()] ^= before[i] ^ after[i];
}

void VolumeWriter::Overwrite(long position, const std::vector<uint8_t>& bytes) {
  long end = ftell(file_);
  std::vector<uint8_t> before(bytes.size());
  if (position < 0 || end < 0 || (uint64_t)position + bytes.size() > (uint64_t)end ||
      fseek(file_, position, SEEK_SET) != 0 ||
      fread(before.data(), 1, before.size(), file_) != before.size() ||
      fseek(file_, position, SEEK_SET) != 0 ||
      fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
      fseek(file_, end, SEEK_SET) != 0)
    throw WriterError("cannot write " + CurrentName());
  MendParity((uint64_t)position, before.data(), bytes.data(), bytes.size());
}

uint16_t VolumeWriter::MainFlags(bool last) const {
  uint16_t flags = options_.extraMainFlags;
  if (options_.solid) flags |= MHF_SOLID;
  if (options_.volumeSize) flags |= MHF_MULTIVOLUME;
  if (last) flags |= MHF_LAST_VOLUME;
  if (options_.headerPassword) flags |= MHF_HEADERS_ENCRYPTED;
  if (options_.entryPassword) flags |= MHF_ENCRYPTED;
  if (index_ == 0 && (options_.archiveComment || !options_.copiedCommentBlock.empty()))
    flags |= MHF_COMMENT;
  return flags;
}

void VolumeWriter::Open() {
  std::string name = index_ == 0 ? path_ : VolumeFileName(path_, index_);
  outputs_.push_back(std::make_unique<PendingOutput>(name));
  file_ = outputs_.back()->file();
  struct stat st;
  if (fstat(fileno(file_), &st) == 0) ownFiles_.push_back({(uint64_t)st.st_dev, (uint64_t)st.st_ino});
  parity_.assign(options_.recoveryCountB * 512, 0);
  parityPos_ = 0;
  size_ = 0;
  hasEntries_ = false;
  names_.push_back(name);
  Write(BuildMainHeader(MainFlags(false)));
  if (index_ != 0) return;
  if (options_.archiveComment)
    Write(StoredHeader(BuildCommentBlock(*options_.archiveComment), options_.headerPassword));
  else if (!options_.copiedCommentBlock.empty())
    Write(options_.copiedCommentBlock);
}

// Ends a volume: recovery record, end block, and for the last volume of a multi-volume archive
// the MHF_LAST_VOLUME bit in its main header.
void VolumeWriter::Close(bool last) {
  const std::optional<std::string>& password = options_.headerPassword;
  // The last volume's main header gets MHF_LAST_VOLUME (below, once the volume is written);
  // the parity covers it as it will be.
  std::vector<uint8_t> lastMain;
  if (last && options_.volumeSize) {
    std::vector<uint8_t> first = BuildMainHeader(MainFlags(false));
    lastMain = BuildMainHeader(MainFlags(true));
    if (first.size() == lastMain.size()) MendParity(0, first.data(), lastMain.data(), first.size());
  }
  if (options_.recoveryCountA || options_.recoveryCountB) {
    std::vector<uint8_t> parity = parity_;  // taken before the recovery bytes themselves
    Write(StoredHeader(BuildRecoveryHeader(options_.recoveryValue, options_.recoveryCountA,
                                           options_.recoveryCountB),
                       password));
    Write(parity);
    Write(std::vector<uint8_t>(options_.recoveryCountA * 2, 0));
  }
  if (options_.endBlock) Write(StoredHeader(BuildEndBlock(), password));
  if (!lastMain.empty()) {
    if (fseek(file_, 0, SEEK_SET) != 0 ||
        fwrite(lastMain.data(), 1, lastMain.size(), file_) != lastMain.size())
      throw WriterError("cannot finish " + CurrentName());
  }
  file_ = nullptr;
  outputs_.back()->Close();
}

void VolumeWriter::StartNext() {
  Close(false);
  index_++;
  Open();
}

void VolumeWriter::StartNextFor(const std::string& name) {
  if (!hasEntries_) throw VolumeSizeError("the volume size is too small for " + name);
  StartNext();
}

void VolumeWriter::MakeRoom(uint64_t need, const std::string& name) {
  if (need <= SpaceLeft()) return;
  StartNextFor(name);
  if (need > SpaceLeft()) throw VolumeSizeError("the volume size is too small for " + name);
}

void VolumeWriter::CloseLast() { Close(true); }

const std::string& VolumeWriter::TemporaryPath(size_t index) const {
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

void VolumeWriter::Commit() {
  for (auto& o : outputs_) o->Commit();
  // Volumes of an earlier, longer set of this name would read as the continuation of this one.
  for (uint32_t k = (uint32_t)outputs_.size();; k++) {
    std::string name = VolumeFileName(path_, k);
    if (!IsSetVolume(name) || remove(name.c_str()) != 0) break;
  }
}

bool VolumeWriter::IsOwnVolume(const fs::path& p) const {
  struct stat st;
  if (stat(p.string().c_str(), &st) == 0)
    for (const auto& [device, inode] : ownFiles_)
      if ((uint64_t)st.st_dev == device && (uint64_t)st.st_ino == inode) return true;
  std::error_code ec;
  for (const std::string& v : names_)
    if (fs::equivalent(p, v, ec)) return true;
  // Volumes a later part of this run may still create: same folder, same stem, .NNN.
  fs::path first = fs::absolute(path_, ec);
  fs::path candidate = fs::absolute(p, ec);
  if (candidate.parent_path() != first.parent_path()) return false;
  std::string ext = candidate.extension().string();
  return options_.volumeSize && candidate.stem() == first.stem() && ext.size() >= 4 &&
         std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}
