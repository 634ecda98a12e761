// How an archive is written: the settings of ArchiveWriter (writer/archive_writer.h), from the
// layout of the volumes to the walk of folders.
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "writer/block_builder.h"
#include "writer/text_encoding.h"

class EntryEncoder;  // writer/entry_encoder.h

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
