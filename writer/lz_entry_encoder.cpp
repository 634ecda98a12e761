#include "writer/lz_entry_encoder.h"

#include <stdexcept>
#include <utility>

#include "archive/block_format.h"
#include "writer/lz_encoder.h"
#include "writer/writer_error.h"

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
