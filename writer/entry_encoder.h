// The seam between the archive writer and the coders: an EntryEncoder turns an entry's bytes
// into the packed data that its file header describes. Without one the writer stores the data
// (method 0). writer/lz_entry_encoder.h makes the LZ coder one; the sample codec is another.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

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

struct FileEntryInput;  // writer/entry_inputs.h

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
  virtual bool StandsAlone(const FileEntryInput& item) const {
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
