// The ORX archive writer: the writing side of the reader in archive/.
//
// An archive is written front to back: main header (with the archive comment), then, in the
// order they were added, file entries (header, extension chain, comment, packed data), directory
// entries and raw blocks, then per volume an optional recovery block and the end block. With a
// volume size the output is split into volumes name, name.001, name.002, ... each a complete
// archive with its own main header; a file that does not fit is continued in the next volume
// under the same name (FHF_TO_NEXT_VOLUME / FHF_FROM_PREV_VOLUME), the first part carrying the
// whole UnpackedSize and the last part the DataCrc of the whole file.
//
// Entry data is produced by an EntryEncoder (null: stored, method 0). Names and comments are
// given in UTF-8 and stored in code page 1252, in the OEM code page 437, or (comments) UTF-16LE.
// Errors throw WriterError.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct WriterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A volume size (-v) too small for the main header and one entry's header with a byte of data:
// the command line asks for something that cannot be made.
struct VolumeSizeError : WriterError {
  using WriterError::WriterError;
};
// A name that the archive cannot hold (characters outside the code page, too long).
struct UnstorableNameError : WriterError {
  using WriterError::WriterError;
};

enum class TextEncoding { kAnsi, kOem, kUtf16 };

struct ScannedBlock;  // writer/archive_scan.h

// UTF-8 <-> the code pages of the format. The encoders return false when a character has no
// place in the code page.
bool Utf8ToCp1252(const std::string& utf8, std::string* out);
bool Utf8ToCp437(const std::string& utf8, std::string* out);
std::string Cp1252ToUtf8(const std::string& ansi);
std::string Cp437ToUtf8(const std::string& oem);
std::vector<uint8_t> Utf8ToUtf16Le(const std::string& utf8);

struct WriterComment {
  std::string text;  // UTF-8
  TextEncoding encoding = TextEncoding::kAnsi;
};

// A block written as given: 7-byte header (CRC, type, flags, size computed here) and body.
// With FHF_EXTRA (0x8000) in flags, chain holds the headers that follow it; each of them gets
// 0x8000 when another one follows.
struct RawBlock {
  uint8_t type = 'Q';
  uint16_t flags = 0;
  std::vector<uint8_t> body;
};

// What an encoder made of one entry's bytes.
struct EncodedEntry {
  std::vector<uint8_t> packed;
  uint8_t method = 0;               // Method byte (1..4 LZ, 5 sample codec)
  uint8_t filterHeaderPresent = 0;  // FilterHeaderPresent byte
  uint16_t flags = 0;               // FHF_SOLID and FHF_DICT_MASK bits for the header
  // Bytes that count in the entry's DataCrc in front of its data without being part of it:
  // the sample codec's stream header, which its decoder feeds to the CRC.
  std::vector<uint8_t> crcPrefix;
  // Of an entry encoded from pieces (EncodePieces) whose data did not shrink: stored, read
  // again from its file.
  bool storeFromSource = false;
};

struct FileEntrySpec;

// Produces the packed data of one entry. Entries are encoded in archive order, so an encoder may
// keep state between them (solid streams).
class EntryEncoder {
 public:
  virtual ~EntryEncoder() = default;
  virtual EncodedEntry Encode(const uint8_t* data, size_t size) = 0;
  // Set by the writer: called during Encode with the bytes of the entry coded so far, where an
  // encoder can tell (a second try of the same entry counts from 0 again).
  std::function<void(uint64_t done)> progress;
  // A fresh encoder of the same settings for one stream of its own, of about streamBytes bytes:
  // a stand-alone entry (solid false) or a solid group (true), whose first entry starts the
  // stream afresh. Streams made so are independent of each other and may be encoded at the same
  // time on different threads. Null: this encoder must see every entry itself, in order.
  virtual std::unique_ptr<EntryEncoder> NewStream(uint64_t streamBytes, bool solid) const {
    (void)streamBytes;
    (void)solid;
    return nullptr;
  }
  // True when the entry is to be a stream of its own even where the others go in solid groups:
  // the writer ends the open group in front of it and starts the next one behind it (so that
  // each group stays one run of entries that continue one stream). The encoder may read the
  // entry's first bytes to tell.
  virtual bool StandsAlone(const FileEntrySpec& item) const {
    (void)item;
    return false;
  }
  // Entries of a size for which EncodesInPieces is true are not read whole: EncodePieces reads
  // them through read (false: the bytes could not be read; EncodePieces then throws).
  virtual bool EncodesInPieces(uint64_t size) const {
    (void)size;
    return false;
  }
  virtual EncodedEntry EncodePieces(uint64_t size,
                                    const std::function<bool(uint8_t*, size_t)>& read) {
    (void)size;
    (void)read;
    throw std::logic_error("this encoder takes whole entries only");
  }
};

// Everything a file header carries, for the header builder.
struct FileHeaderFields {
  std::string name;  // stored bytes (1252 or 437), '\' separated
  uint16_t flags = 0;
  uint8_t filterHeaderPresent = 0;
  uint8_t infoCode = 20;
  uint8_t version = 11;
  uint8_t method = 0;
  uint32_t dataCrc = 0xFFFFFFFFu;
  uint32_t attributes = 0x20;
  uint32_t dosDateTime = 0;
  uint64_t packedSize = 0;
  uint64_t unpackedSize = 0;
};
// The header bytes (with its CRC). FHF_LARGE is taken from fields.flags; without it the sizes
// must fit in 32 bits.
std::vector<uint8_t> BuildFileHeader(const FileHeaderFields& fields);
// dosDateTime 0: a header without the folder's time.
std::vector<uint8_t> BuildDirHeader(const std::string& name, uint16_t flags, uint32_t attributes,
                                    uint32_t dosDateTime = 0);
std::vector<uint8_t> BuildMainHeader(uint16_t flags);
// A comment block; throws when the text does not fit (at most 8179 stored bytes).
std::vector<uint8_t> BuildCommentBlock(const WriterComment& comment);
std::vector<uint8_t> BuildRawBlock(const RawBlock& block);
// The permission record of an entry (archive/block_format.h): its POSIX permission bits.
RawBlock PermissionsRecord(uint16_t permissions);
std::vector<uint8_t> BuildRecoveryHeader(uint32_t value, uint64_t countA, uint64_t countB);
std::vector<uint8_t> BuildEndBlock();
// Fills in HeaderSize and HeaderCrc of a header whose bytes are complete otherwise.
void SealHeader(std::vector<uint8_t>& header);

// The name of the volume after index switches: data.orx -> data.001 (index 1), data.100.
std::string VolumeFileName(const std::string& firstVolume, uint32_t index);

// MS-DOS date and time (local time) of a file time; years outside 1980..2107 are clamped.
uint32_t DosDateTimeFromUnix(int64_t seconds);

struct WriterOptions {
  uint64_t volumeSize = 0;   // bytes per volume; 0 writes one file
  bool solid = false;        // MHF_SOLID
  // A solid archive is written in solid groups: runs of entries that share one stream. A group
  // is closed once it holds solidGroupBytes of data, or before an entry that would take it
  // beyond that, and the next file entry starts a fresh stream (no FHF_SOLID), so damage costs
  // one group and groups are encoded independently. A group of one entry is a stand-alone
  // entry. 0: one stream through the whole archive. Needs an encoder with NewStream.
  uint64_t solidGroupBytes = 0;
  // Threads that encode independent streams (stand-alone entries, solid groups) while the
  // writer puts them out in archive order; 0 and 1 encode on the caller's thread. The archive
  // is the same byte for byte whatever the number.
  unsigned threads = 1;
  // File data read for encoding and not yet written, at most (a larger file is still taken, on
  // its own); 0: 32 MiB per thread, at least 128 MiB.
  uint64_t inFlightBytes = 0;
  TextEncoding nameEncoding = TextEncoding::kAnsi;  // kAnsi or kOem (FHF_OEM_TEXT)
  std::optional<WriterComment> archiveComment;
  uint16_t extraMainFlags = 0;  // further main header bits, written as given
  bool forceLarge = false;      // FHF_LARGE on every file entry
  uint8_t infoCode = 20;
  uint8_t version = 11;
  // Recovery record per volume: countB units of 512 bytes (a XOR parity of the volume's bytes in
  // 512-byte stripes) and countA units of 2 bytes; none when both are 0.
  uint64_t recoveryCountB = 0;
  uint64_t recoveryCountA = 0;
  uint32_t recoveryValue = 0;
  bool endBlock = true;
  EntryEncoder* encoder = nullptr;  // null: stored
  // Encrypted entry data (FHF_ENCRYPTED, AES-128; see writer/crypt_blocks.h): every file
  // entry's packed bytes, padded to whole 16-byte units. The empty password is a password.
  std::optional<std::string> entryPassword;
  // Encrypted headers (MHF_HEADERS_ENCRYPTED, Blowfish): every block after the main header.
  std::optional<std::string> headerPassword;
  // An archive comment block taken over as it is on disk (from an archive being updated); used
  // when archiveComment is empty.
  std::vector<uint8_t> copiedCommentBlock;

  // How AddPath walks trees. entryComment gives the comment of the entry stored under a name
  // (UTF-8, cleaned, '\' separated), or none. With skipUnstorable an entry whose name cannot be
  // stored is left out (a folder with everything in it) with a warning; otherwise it is an
  // UnstorableNameError. warn receives one line per warning (names that differ only in case,
  // entries left out).
  std::function<std::optional<WriterComment>(const std::string& name)> entryComment;
  bool skipUnstorable = false;
  std::function<void(const std::string& line)> warn;
  // Every entry AddPath walks gets a permission record with the POSIX permission bits of its
  // file or folder (readers that do not know the record step over it).
  bool recordPermissions = true;
  // One line per symbolic link that the walk follows (the ones it skips are warnings).
  std::function<void(const std::string& line)> note;
  // Called with the bytes of file data taken in, as they are (a stored file in pieces as it is
  // copied, an encoded one when its encoding is done); for a progress display.
  std::function<void(uint64_t bytes)> progress;
};

// One file entry. Its data comes from a file on disk or from memory.
struct FileEntrySpec {
  std::string name;  // UTF-8; '/' or '\' separated, relative
  std::filesystem::path diskPath;  // read when not empty
  std::vector<uint8_t> data;       // used when diskPath is empty
  uint32_t attributes = 0x20;
  uint32_t dosDateTime = 0;
  bool large = false;
  std::optional<WriterComment> comment;
  std::vector<uint8_t> copiedComment;  // a comment block as stored, used without comment
  std::vector<RawBlock> extensions;  // extension chain of the (first) header
  std::optional<uint16_t> permissions;  // POSIX permission bits: a permission record at the
                                        // end of the chain
};

struct DirEntrySpec {
  std::string name;
  uint32_t attributes = 0x10;
  uint32_t dosDateTime = 0;  // the folder's time; 0 stores none
  std::optional<WriterComment> comment;
  std::vector<uint8_t> copiedComment;  // a comment block as stored, used without comment
  std::vector<RawBlock> extensions;
  std::optional<uint16_t> permissions;  // as for files
};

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

  void AddFile(const FileEntrySpec& item);
  void AddDirectory(const DirEntrySpec& item);
  // A block of any type, written as it is between entries.
  void AddRawBlock(const RawBlock& block, const std::vector<RawBlock>& chain = {});
  // Adds a file or a directory tree from disk under storedName (UTF-8); entries of a tree come
  // in name order, each directory before its contents. diskPath itself is taken as what it
  // names, a symbolic link followed. Inside a folder, a symbolic link is followed (one note
  // line each) when what it points to lies inside the tree that diskPath names, and skipped
  // with a warning otherwise: when it points outside the tree, nowhere, to something that is
  // neither a file nor a folder, or to a folder it is in (a loop). Devices, FIFOs and sockets
  // inside a folder are passed over, as are the archive's own volumes. A storedName without
  // any name component (".") adds a folder's contents at the top of the archive. The same file
  // reached twice under one name is added once, and a folder name repeated is one folder; two
  // different files under one name are an error naming both.
  void AddPath(const std::filesystem::path& diskPath, const std::string& storedName);
  // What AddPath would add, without adding it: each entry with the disk path it comes from.
  struct WalkedEntry {
    bool directory = false;
    FileEntrySpec file;  // name, diskPath, attributes, time, comment (directories too)
  };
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
  struct Volume;
  void OpenVolume();
  void CloseVolume(bool last);
  void Write(const uint8_t* data, size_t n);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  uint64_t SpaceLeft() const;
  uint64_t VolumeReserve() const;
  std::string StoredName(const std::string& utf8) const;
  std::vector<uint8_t> ExtensionChain(const std::vector<RawBlock>& chain) const;
  bool IsOwnVolume(const std::filesystem::path& p) const;
  struct PreparedEntry;
  struct StreamJob;
  struct QueuedItem;
  // Reads and encodes (and enciphers) an entry's data: the part of writing a file entry that
  // runs on a worker thread.
  // coded (may be empty) is told the bytes coded as the encoding goes on.
  static void PrepareEntry(const FileEntrySpec& item, EntryEncoder* encoder,
                           const std::optional<std::string>& password, PreparedEntry* out,
                           const std::function<void(uint64_t bytes)>& coded);
  static void RunJob(StreamJob& job, EntryEncoder* shared,
                     const std::optional<std::string>& password,
                     const std::function<void(uint64_t bytes)>& coded);
  // Tells options_.progress the bytes the workers have coded since it was last told.
  void ReportCoded();
  void WriteCopiedBlock(const std::string& archivePath, const ScannedBlock& block);
  void WriteFileEntry(const FileEntrySpec& item, const std::string& stored,
                      PreparedEntry* prepared = nullptr);
  // The queue of entries in archive order: encoded ones wait for their stream's job, the others
  // are written when their turn comes.
  void QueueFile(const FileEntrySpec& item, const std::string& stored, uint64_t size);
  void QueueAction(std::function<void()> write);
  void SubmitJob(std::shared_ptr<StreamJob> job);
  void CloseGroup();
  void WriteFront();
  // Writes what is ready; then, while more data is in flight than allowed, waits and writes.
  void Pump();
  void Drain();
  // Records the name of a new entry. False when the same file (or a folder) was already added
  // under it; throws when a different one was; warns of names that differ only in case.
  bool RegisterName(const std::string& stored, const std::string& source, bool directory,
                    uint64_t device, uint64_t inode);
  struct WalkScope;
  void Walk(const std::filesystem::path& diskPath, const std::string& clean, bool top,
            std::vector<WalkedEntry>* out, WalkScope* scope);
  // A symbolic link met inside a folder: true when the walk follows it.
  bool FollowLink(const std::filesystem::path& link, const WalkScope& scope);
  std::vector<RawBlock> ChainOf(const std::vector<RawBlock>& extensions,
                                const std::optional<uint16_t>& permissions) const;
  void Warn(const std::string& line);
  // A block header as it is stored: as it is, or enciphered with the header password.
  std::vector<uint8_t> Disk(std::vector<uint8_t> header) const;

  std::string path_;
  WriterOptions options_;
  std::unique_ptr<Volume> volume_;
  uint32_t volumeIndex_ = 0;
  WriterSummary summary_;
  std::string lastName_;
  bool closed_ = false;
  bool finished_ = false;
  std::vector<std::unique_ptr<class PendingOutput>> outputs_;  // one per volume
  struct NameSource {
    std::string source;  // the disk path, or "" for entries given in memory or copied
    bool directory;
    uint64_t device, inode;
  };
  std::map<std::string, NameSource> names_;   // UTF-8 names added, '\' separated
  std::map<std::string, std::string> folded_;  // case-folded name -> the name added
  std::vector<std::pair<uint64_t, uint64_t>> ownFiles_;  // device, inode of our temporaries
  std::unique_ptr<class WorkerPool> pool_;
  bool streamsApart_ = false;  // the encoder makes streams of their own (NewStream)
  std::deque<QueuedItem> queue_;
  std::shared_ptr<StreamJob> openGroup_;
  uint64_t inFlight_ = 0;
  uint64_t inFlightLimit_ = 0;
  std::atomic<uint64_t> coded_{0};  // bytes the workers have coded
  uint64_t reportedCoded_ = 0;      // of them, told to options_.progress
};

// A name with the letters of code page 1252 in one case: two names that a Windows file system
// takes for one fold to the same text.
std::string FoldNameCase(const std::string& utf8);

// The name as stored, in UTF-8: relative, '\' separated, without empty, "." or ".." components;
// empty when nothing is left.
std::string CleanEntryName(const std::string& utf8);

// The LZ compressor (writer/lz_encoder.h) as an encoder: level 1..5, records methods 1..4;
// solid passes one stream through all entries; dictionarySize 0 keeps the level's default.
std::unique_ptr<EntryEncoder> MakeLzEntryEncoder(int level, bool solid, uint32_t dictionarySize,
                                                 bool multimedia = false);
