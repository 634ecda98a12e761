// The ORX archive writer: the writing side of the reader in archive/.
//
// An archive is written front to back: main header (with the archive comment), then, in the
// order they were added, file entries (header, extension chain, comment, packed data), directory
// entries and raw blocks, then per volume an optional recovery block and the end block. With a
// volume size the output is split into volumes (writer/volume_writer.h); a file that does not fit
// is continued in the next volume under the same name (FHF_TO_NEXT_VOLUME /
// FHF_FROM_PREV_VOLUME), the first part carrying the whole UnpackedSize and the last part the
// DataCrc of the whole file.
//
// Entry data is produced by an EntryEncoder (writer/entry_encoder.h; null: stored, method 0),
// on worker threads, and written in archive order (writer/entry_queue.h). Names and comments are
// given in UTF-8 (writer/entry_names.h, writer/text_encoding.h). Errors throw WriterError.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writer/block_builder.h"
#include "writer/entry_encoder.h"
#include "writer/entry_inputs.h"
#include "writer/name_registry.h"
#include "writer/tree_walk.h"
#include "writer/writer_error.h"
#include "writer/writer_options.h"

struct ScannedBlock;  // writer/archive_scan.h
struct PreparedEntry;
class EntryQueue;
class VolumeWriter;

struct WriterSummary {
  std::vector<std::string> volumes;  // paths written, in order
  // Stored names (UTF-8) that differ only in case, in pairs: the earlier one first.
  std::vector<std::pair<std::string, std::string>> caseClashes;
  std::vector<std::string> skipped;  // disk paths left out because their names cannot be stored
  uint64_t files = 0;
  uint64_t directories = 0;
  uint64_t unpackedBytes = 0;
  uint64_t packedBytes = 0;
};

class ArchiveWriter {
 public:
  ArchiveWriter(const std::string& path, WriterOptions options);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  void AddFile(const FileEntryInput& item);
  void AddDirectory(const DirEntryInput& item);
  // A block of any type, written as it is between entries.
  void AddRawBlock(const RawBlock& block, const std::vector<RawBlock>& chain = {});
  // Adds a file or a directory tree from disk under storedName (UTF-8), as the walk of
  // writer/tree_walk.h finds it. The same file reached twice under one name is added once, and a
  // folder name repeated is one folder; two different files under one name are an error naming
  // both.
  void AddPath(const std::filesystem::path& diskPath, const std::string& storedName);
  // What AddPath would add, without adding it: each entry with the disk path it comes from.
  using WalkedEntry = ::WalkedEntry;
  std::vector<WalkedEntry> WalkPath(const std::filesystem::path& diskPath,
                                    const std::string& storedName);
  void AddWalked(const WalkedEntry& entry);
  // A block of the existing archive at archivePath (writer/archive_scan.h) taken over byte for
  // byte: an entry's header, extension chain, comment and packed data as they are on disk.
  void AddCopiedBlock(const std::string& archivePath, const ScannedBlock& block);
  // True when an entry of this name (UTF-8, any separators) has been added.
  bool HasName(const std::string& name) const;

  // Writes recovery and end blocks and closes the last volume; the volumes are still
  // temporaries (Commit renames them into place).
  WriterSummary Close();
  // The file being written for volume index (0 the first); valid until Commit.
  const std::string& TemporaryPath(size_t index = 0) const;
  // Renames every volume into place, then removes volumes of an earlier set of the same name
  // beyond the last one written.
  void Commit();
  // Close and Commit.
  WriterSummary Finish();

  const WriterOptions& options() const { return options_; }

 private:
  // Writes a file entry when its turn comes: its parts, volume after volume.
  void WriteFileEntry(const FileEntryInput& item, const std::string& stored,
                      PreparedEntry* prepared);
  void WriteCopiedBlock(const std::string& archivePath, const ScannedBlock& block);
  // Records the name of a new entry. False when the same file (or a folder) was already added
  // under it; throws when a different one was; warns of names that differ only in case.
  bool RegisterName(const std::string& name, const NameRegistry::Source& source);
  std::vector<RawBlock> ChainOf(const std::vector<RawBlock>& extensions,
                                const std::optional<uint16_t>& permissions) const;
  // The extension chain as stored: FHF_EXTRA on every block but the last.
  std::vector<uint8_t> ExtensionChain(const std::vector<RawBlock>& chain) const;
  // A block header as it is stored: as it is, or enciphered with the header password.
  std::vector<uint8_t> Disk(std::vector<uint8_t> header) const;
  void Warn(const std::string& line);

  std::string path_;
  WriterOptions options_;
  std::unique_ptr<VolumeWriter> volumes_;
  std::unique_ptr<EntryQueue> queue_;
  WriterSummary summary_;
  std::string lastName_;
  bool closed_ = false;
  bool finished_ = false;
  NameRegistry names_;  // UTF-8 names added, '\' separated
};
