// The entry-wide delta filter on a second thread, running behind the LZ decoder.
//
// The filter has to update the statistics of every predictor for every value (five or six
// scattered stores a value), which costs about as much as decoding the LZ stream itself. It only
// reads the bytes of the current output piece in order, and the LZ decoder never changes a byte
// once it lies behind its write position, so the filter can follow the decoder through the
// window while the decoder goes on: the decoder publishes how far the piece has got, the worker
// filters whole channel groups up to there into the staging buffer, and at the piece's end the
// decoder waits for the last few bytes before the piece goes out. The piece boundaries and the
// filter's state sequence are exactly those of filtering the whole piece at its end.
//
// Only built where threads are available to the tool (ORX_FILTER_THREAD); the stubs filter each
// piece at its end on their one thread.
#pragma once

#include <stdint.h>

struct DeltaFilterBank;

// Bytes [begin, end) of an output piece copied from src to dst, those at or after offset `from`
// through the bank's entry filter. Called over consecutive ranges of one piece, the result equals
// one call over the whole piece as long as every range but the last starts at or before `from`
// or a whole number of channel groups after it (a group: the channel count for byte filters,
// 2 for the word filter).
void FilterPieceRange(DeltaFilterBank& bank, const uint8_t* src, uint8_t* dst, uint32_t begin,
                      uint32_t end, uint32_t from);

class FilterWorker {
 public:
  // Starts the thread; nullptr when it cannot be started (the decoder then filters on its own).
  static FilterWorker* Start();
  // Stops the thread and frees the worker; no piece may be in progress.
  static void Stop(FilterWorker* worker);

  // A new piece at src (in the window), filtered into dst from offset `from` on by the bank's
  // entry filter (whose FileGroup() is not 0). The worker must be idle (no piece begun and not
  // finished).
  void BeginPiece(DeltaFilterBank* bank, const uint8_t* src, uint8_t* dst, uint32_t from);
  // The first `available` bytes of the piece are final in the window.
  void Publish(uint32_t available);
  // The piece is n bytes long and complete; returns when all n bytes are in dst.
  void FinishPiece(uint32_t n);
  const uint8_t* PieceSource() const { return src_; }

 private:
  struct Sync;
  FilterWorker() = default;
  void Run();
  static void* ThreadMain(void* self);

  Sync* sync_ = nullptr;
  DeltaFilterBank* bank_ = nullptr;
  const uint8_t* src_ = nullptr;
  uint8_t* dst_ = nullptr;
  uint32_t from_ = 0;
  uint32_t group_ = 1;      // the bank's FileGroup()
  uint32_t available_ = 0;  // bytes of the piece the decoder has published
  uint32_t done_ = 0;       // bytes of the piece in dst
  bool active_ = false;     // a piece is begun and not yet complete
  bool final_ = false;      // available_ is the piece's length
  bool complete_ = false;   // the worker finished the piece (the decoder clears it)
  bool quit_ = false;
};
