// The volumes of an archive being written. Without a volume size there is one; with one
// (MHF_MULTIVOLUME) the archive is split into files of at most that size, named name, then
// name.001, name.002, ... (VolumeFileName), each a complete archive: its own main header (the
// archive comment in the first only), its entries, then an optional recovery record (a XOR
// parity of the volume's bytes in 512-byte stripes) and the end block. The last volume's main
// header gets MHF_LAST_VOLUME when it is closed.
//
// Each volume is written to a temporary file beside its name (writer/output_file.h) and renamed
// into place by Commit; destroyed before that, the set removes its temporaries.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct WriterOptions;
class PendingOutput;

// The name of the volume after index switches: data.orx -> data.001 (index 1), data.100.
std::string VolumeFileName(const std::string& firstVolume, uint32_t index);

class VolumeWriter {
 public:
  // Opens the first volume. options (the writer's, kept by reference) give the volume size, the
  // recovery record, the end block and the main header's flags and comment. Throws
  // VolumeSizeError when the volume size cannot hold a main header and one small entry.
  VolumeWriter(const std::string& path, const WriterOptions& options);
  ~VolumeWriter();
  VolumeWriter(const VolumeWriter&) = delete;
  VolumeWriter& operator=(const VolumeWriter&) = delete;

  void Write(const uint8_t* data, size_t n);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  // Where the next byte goes in the current volume (-1 when the file cannot tell), and bytes put
  // back over earlier ones there (a header completed once its data is written; the recovery
  // parity follows them).
  long Position() const;
  void Overwrite(long position, const std::vector<uint8_t>& bytes);

  // The bytes the current volume still takes before its recovery record and end block.
  uint64_t SpaceLeft() const;
  // Ends the current volume and opens the next one.
  void StartNext();
  // Makes room for need bytes of the entry called name: the next volume when the current one
  // lacks it; VolumeSizeError when an empty volume would lack it too.
  void MakeRoom(uint64_t need, const std::string& name);
  // StartNext for the entry called name, which does not fit: VolumeSizeError when the current
  // volume holds no entry (the next one would be no larger).
  void StartNextFor(const std::string& name);
  // An entry has been written to the current volume.
  void MarkEntry() { hasEntries_ = true; }
  const std::string& CurrentName() const { return names_.back(); }

  // Ends the last volume.
  void CloseLast();
  // The names of the volumes opened so far, in order.
  const std::vector<std::string>& names() const { return names_; }
  // The file being written for volume index (0 the first); valid until Commit.
  const std::string& TemporaryPath(size_t index) const;
  // Renames every volume into place (after CloseLast), then removes volumes of an earlier set
  // of the same name beyond the last one written.
  void Commit();
  // True when p is one of this set's volumes, as written so far or as a later volume would be
  // named (a folder walk must not take the archive into itself).
  bool IsOwnVolume(const std::filesystem::path& p) const;

 private:
  void Open();
  void Close(bool last);
  uint64_t Reserve() const;
  uint16_t MainFlags(bool last) const;
  void MendParity(uint64_t position, const uint8_t* before, const uint8_t* after, size_t n);

  std::string path_;
  const WriterOptions& options_;
  uint32_t index_ = 0;  // of the current volume
  FILE* file_ = nullptr;  // its temporary file, until it is closed
  uint64_t size_ = 0;
  std::vector<uint8_t> parity_;  // recoveryCountB * 512 bytes
  uint64_t parityPos_ = 0;
  bool hasEntries_ = false;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<PendingOutput>> outputs_;  // one per volume
  std::vector<std::pair<uint64_t, uint64_t>> ownFiles_;  // device, inode of the temporaries
};
