// The archive reader: the one engine object that opens ORX archives, walks their blocks and
// volumes, lists and selects entries (and, in the extraction files, writes them out).
//
// Conventions: every operation that fails sets the one error code field (state.errorCode, read
// with GetError()); helpers return 1 or 0 and leave the code there. The archive file is not kept
// open between operations: each opens it again by state.archivePath. The reader never talks to
// the user; it reports and asks through the UiCallbacks copy handed over by SetCallbacks.
#pragma once

#include <stdint.h>

#include "archive/archive_info.h"
#include "archive/block_format.h"
#include "archive/entry_info.h"
#include "archive/entry_list.h"
#include "archive/extract_options.h"
#include "archive/result_messages.h"
#include "archive/signature_info.h"
#include "archive/ui_callbacks.h"
#include "codec/entry_record.h"
#include "platform/platform.h"

// An optional extra test on entries, beside the masks. This program never sets one.
typedef int (*EntryFilterFn)(const EntryInfo* entry);

// Encryption kind values of the archive state.
constexpr uint32_t kCipherNone = 0;
constexpr uint32_t kCipherEntry = 1;      // FHF_ENCRYPTED, AES-128
constexpr uint32_t kCipherAlt = 2;        // FHF_ENCRYPTED_ALT, not available
constexpr uint32_t kCipherArchive = 4;    // set by MHF_ENCRYPTED at opening

// Everything the reader keeps between and during its operations. The crypto code (header
// decryption, signature check) works on this record.
struct ArchiveState {
  FileHandle archiveHandle;   // the open archive or volume; kInvalidFile when closed
  FileHandle outputHandle;    // the file being extracted
  char archivePath[kPathSize];  // the archive, or the volume being read
  uint32_t errorCode;         // 0 = no error
  uint32_t newArchive;        // OpenArchive was given a path that does not exist
  uint32_t solid;             // MHF_SOLID
  uint32_t encryptionKind;    // kCipher*
  uint32_t headersEncrypted;  // MHF_HEADERS_ENCRYPTED
  uint32_t volumeIndex;       // volume switches made so far
  uint32_t multiVolume;       // MHF_MULTIVOLUME
  uint32_t entryContinues;    // the current entry goes on in the next volume
  uint32_t laterVolume;       // reading a later volume, or counting headers
  uint32_t lastVolume;        // MHF_LAST_VOLUME of the current volume
  uint32_t hasComment;        // MHF_COMMENT of the current volume
  uint32_t signatureSeen;     // a signature block was met
  uint32_t endBlockMissing;   // the file ended where a block header was due (error 9964)
  uint32_t isSigned;          // MHF_SIGNED, or an entry with FHF_SIGNED
  SignatureInfo signature;
  uint64_t signatureOffset;   // archive offset of the signature block
  uint64_t cursor;            // archive offset of the next block header to read
  uint64_t archiveStart;      // file offset of the main header
  uint32_t mainHeaderSize;    // HeaderSize of the main header + on-disk size of its comment
  uint64_t firstEntryOffset;
  char* archiveComment;       // owned archive comment text, or none
  uint32_t archiveCommentLength;
  char entryPrompt[kPathSize];      // last text typed at the entry-password prompt
  char entryPassword[kPathSize];    // the entry password in force
  char headerPrompt[kPathSize];     // last text typed at the header-password prompt
  char headerPassword[kPathSize];   // the header password in force
  uint32_t recoverySeen;
  uint32_t recoveryValue;
  uint8_t* headerBuffer;      // kHeaderBufferSize bytes; every block header is read into it
  UiCallbacks callbacks;
  uint32_t dictionaryKiB;     // of the first entry
  char lastCountedName[kPathSize];  // previous entry met by AnnounceTotal

  // Extraction state (used by the extraction loop).
  char targetDir[kPathSize];
  char basePath[kPathSize];
  uint32_t operationKind;     // kDoneExtract or kDoneTest
  uint32_t testMode;
  uint32_t skipOutput;
  uint32_t namesChanged;      // output names made safe (safe_names.h) in this run: warnings
  ExtractOptions options;
  EntryRecord entry;
  uint32_t expectedDataCrc;
  uint8_t* storedCopyBuffer;  // 65536 bytes, allocated on first use
  ItemList* includeMasks;
  ItemList* excludeMasks;
  EntryFilterFn entryFilter;
};

// Clears the state: every field 0, the handles invalid.
void ClearArchiveState(ArchiveState* state);

// The base of the reader: a table of 20 operations. It implements reset, open (allocate the
// header buffer), close (release everything) and set options (copy the record); every other
// operation only reports 32770 (not supported), except the last, which returns the operation log.
class ArchiveReaderBase {
 public:
  ArchiveReaderBase();

  virtual void Reset();                                              // 1
  virtual uint32_t Open(const char* path);                           // 2
  virtual void Close();                                              // 3
  virtual void SetOptions(uint32_t kind, const void* record);        // 4
  virtual void GetArchiveInfo(ItemList* include, ItemList* exclude,  // 5
                              EntryFilterFn filter, ItemList* entries, ArchiveInfo* info);
  virtual void Operation6(uint32_t a, uint32_t b);                   // 6, never called
  virtual void Extract(ItemList* include, ItemList* exclude, EntryFilterFn filter);  // 7
  virtual void Test();                                               // 8
  virtual void Operation9();                                         // 9 .. 19, never called
  virtual void Operation10();
  virtual void Operation11();
  virtual void Operation12();
  virtual void Operation13();
  virtual void Operation14();
  virtual void Operation15();
  virtual void Operation16();
  virtual void Operation17();
  virtual void Operation18();
  virtual void Operation19();
  virtual const void* OperationLog();                                // 20, none here

  uint32_t GetError() const { return state.errorCode; }
  // Copies the whole callback table; none changes nothing.
  void SetCallbacks(const UiCallbacks* table);

  ArchiveState state;

 protected:
  // The one instance lives for the whole process and is never deleted through the base.
  ~ArchiveReaderBase();
  void Unsupported() { state.errorCode = kErrorNotSupported; }
};

class ArchiveReader final : public ArchiveReaderBase {
 public:
  ArchiveReader() {}
  ~ArchiveReader();

  // --- Opening and closing (open_archive.cpp) ---
  void Reset() override;
  uint32_t Open(const char* path) override { return OpenArchive(path); }
  void Close() override { CloseArchive(); }
  // Finds the archive in path's file and reads up to the first entry. Returns the error code;
  // a failure while reading the first entry stays in the error code field though 0 is returned.
  uint32_t OpenArchive(const char* path);
  // Releases comments and buffers, wipes the passwords and clears the state.
  void CloseArchive();
  // Kind 2 with a record of the right size: copies it; the target folder gets a trailing '\'.
  void SetOptions(uint32_t kind, const void* record) override;

  // --- Header reading (read_header.cpp) ---
  // Searches the first 131072 bytes of the file for the main header; takes over its flags and
  // reads the archive comment. 1 with the start and main header size (comment included), or 0.
  int FindArchiveStart(FileHandle h, uint64_t* archiveStart, uint32_t* mainHeaderSize);
  // Reads one block header (deciphering it when headers are encrypted) into buffer and checks
  // its CRC. 1 with the on-disk size in *diskSize; 0 at the end of the file or on error.
  int ReadBlockHeader(uint8_t* buffer, uint32_t* diskSize, FileHandle h, uint32_t encrypted);
  // Reads the reader's block at the cursor into entry. 1 for every block but the stopping ones;
  // 0 at the end of the blocks (no error) or on error.
  int ReadNextHeader(EntryInfo* entry);

  // --- Comments (comments.cpp) ---
  // Reads a comment block at offset (or at the current position when offset < 0) for the
  // archive (entry none) or for entry. Returns its on-disk size, 0 on failure.
  uint32_t ReadCommentBlock(FileHandle h, int64_t offset, EntryInfo* entry);

  // --- Lists and masks (entry_list.cpp) ---
  ItemList* CreateList(uint32_t kind);
  void DestroyList(ItemList* list);
  uint32_t AddMask(ItemList* list, const char* mask);  // 0, or 8
  int AddEntry(ItemList* list, EntryInfo* entry);      // 1, or 0 with error 8
  int MatchEntry(const EntryInfo* entry, const ItemList* include, const ItemList* exclude);

  // --- Listing and volumes (listing.cpp, volumes.cpp) ---
  void ListEntries(ItemList* include, ItemList* exclude, ItemList* entries);
  void GetArchiveInfo(ItemList* include, ItemList* exclude, EntryFilterFn filter,
                      ItemList* entries, ArchiveInfo* info) override;
  // 1 when the next volume file exists (the archive path then names it).
  int NextVolume(int ask);
  // Opens the file the archive path names (closing the one open), finds its main header and
  // sets the cursor and the first entry's offset behind it. 1, or 0 with the file closed and the
  // error code set: 5 when it cannot be opened, else what the search set, or 9977.
  int OpenVolume();
  // Moves an entry's reading on to the next volume: opens it, announces it and reads the
  // continuation's header (packed bytes left and expected CRC from it). 1 or 0.
  int ContinueInNextVolume();
  // Reports the unpacked size of the matching entries of the current volume through OnTotal.
  void AnnounceTotal(const ItemList* include, const ItemList* exclude);

  // --- Extraction (extract.cpp) ---
  // Extracts the entries that match the masks into the target folder of the options.
  void Extract(ItemList* include, ItemList* exclude, EntryFilterFn filter) override;
  // Decodes every entry and checks its CRC without writing anything.
  void Test() override;

 private:
  int ReadFirstEntry();
  int ReadExtensionChain(uint32_t flags, uint64_t* headerSize, EntryInfo* entry);
  int TakeName(EntryInfo* entry, const uint8_t* header, uint32_t headerSize, uint32_t lengthOffset,
               uint32_t nameOffset);
};

// Volume names: the extension of the volume after index switches (1 -> ".001", 100 -> ".100").
void VolumeExtension(uint32_t index, char* out, uint32_t size);
// Turns a stored name into a safe relative path: '/' becomes '\', any root (drive, UNC server and
// share, leading '\') goes, and empty, "." and ".." components are dropped, so the name can never
// leave the folder it is extracted to. Works in place on a NUL-terminated name.
void CleanStoredName(char* name);
