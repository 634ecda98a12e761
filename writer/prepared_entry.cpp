#include "writer/prepared_entry.h"

#include <stdexcept>
#include <vector>

#include "archive/crc32.h"
#include "writer/crypt_blocks.h"
#include "writer/entry_file.h"
#include "writer/lz_encoder.h"
#include "writer/writer_error.h"

namespace {

// A file too large to be held whole, encoded as the encoder reads it piece by piece.
void PrepareInPieces(const FileEntryInput& item, EntryFile& file, EntryEncoder* encoder,
                     const std::optional<std::string>& password, PreparedEntry* out) {
  uint32_t crc = 0xFFFFFFFFu;
  auto read = [&](uint8_t* bytes, size_t n) {
    if (!file.Read(bytes, n)) return false;
    crc = Crc32Update(crc, bytes, n);
    return true;
  };
  try {
    out->encoded = encoder->EncodePieces(file.size(), read);
  } catch (const LzReadError&) {
    throw WriterError(item.diskPath.string() + " changed while it was read");
  } catch (const std::invalid_argument& e) {
    throw WriterError("cannot compress " + item.name + ": " + e.what());
  }
  if (file.HasMore()) throw WriterError(item.diskPath.string() + " changed while it was read");
  out->crc = crc;
  out->size = file.size();
  if (password && !out->encoded.storeFromSource) EncryptEntryBytes(out->encoded.packed, *password);
}

// Bytes held whole: encoded at once. The CRC covers the encoder's prefix, then the data.
void PrepareWhole(const FileEntryInput& item, const std::vector<uint8_t>& data,
                  EntryEncoder* encoder, const std::optional<std::string>& password,
                  PreparedEntry* out) {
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
}

}  // namespace

void PrepareEntry(const FileEntryInput& item, EntryEncoder* encoder,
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
    if (item.diskPath.empty()) {
      whole = item.data.size();
      PrepareWhole(item, item.data, encoder, password, out);
    } else {
      EntryFile file(item.diskPath);
      whole = file.size();
      if (encoder->EncodesInPieces(file.size())) {
        PrepareInPieces(item, file, encoder, password, out);
      } else {
        std::vector<uint8_t> contents = file.ReadWhole();
        PrepareWhole(item, contents, encoder, password, out);
      }
    }
    if (coded) report(whole);
  } catch (...) {
    out->error = std::current_exception();
  }
}
