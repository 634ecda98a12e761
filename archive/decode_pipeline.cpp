#include "archive/decode_pipeline.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "archive/archive_reader.h"
#include "archive/entry_decoders.h"
#include "archive/extraction_run.h"

namespace {

constexpr uint32_t kPieceBytes = 1u << 20;
// Per decoding thread: enough for each to work a solid group of the default size ahead.
constexpr uint64_t kWaitingBytesPerThread = 16u << 20;
constexpr uint32_t kPieceCalls = 256;
constexpr uint32_t kMaxItems = 1u << 20;
// A sample-codec entry's stream header counts in its CRC on top of its unpacked size.
constexpr uint32_t kPieceSlack = 64;

// One recorded call of the decoder's sink.
enum CallKind : uint32_t { kWrite, kCount, kProgress, kError };
struct SinkCall {
  uint32_t kind;
  uint32_t value;  // bytes (kWrite, kCount), percent (kProgress), code (kError)
  uint32_t step;   // kProgress: the step's bytes
};

// A piece of a worker's output: the calls and the bytes that go with them, in order.
struct Piece {
  Piece* next;
  uint32_t capacity;  // bytes of data
  uint32_t used;
  uint32_t calls;
  SinkCall call[kPieceCalls];
  uint8_t data[1];
};

// One entry that a worker may decode, in archive order.
struct Item {
  DecodeTask task;
  uint64_t headerOffset;
  uint8_t streamStart;  // the first entry of a stream
  uint8_t mainOnly;     // its stream is decoded by the main thread
  // Under the gate's lock:
  uint8_t finished;     // the worker is done with it: no piece follows
  uint8_t failed;       // the worker ran out of memory in it (the main thread decodes it again)
  Piece* first;         // pieces waiting for the main thread
  Piece* last;
};

}  // namespace

struct DecodeWorker;

class DecodePipeline {
 public:
  ThreadGate* gate = nullptr;
  Item* items = nullptr;
  uint32_t itemCount = 0;
  uint32_t nextItem = 0;   // the first item no worker has taken
  uint32_t head = 0;       // the item the main thread takes next
  uint32_t mainAt = ~0u;   // the last item the main thread's decoders went through
  uint64_t waiting = 0;    // bytes of the pieces that exist
  uint64_t waitingLimit = 0;
  Piece* spare = nullptr;  // pieces of the full size, kept for the next (no new pages)
  uint32_t stopping = 0;
  uint32_t workerCount = 0;
  DecodeWorker* workers[kMaxDecodeThreads] = {};
  intptr_t threads[kMaxDecodeThreads] = {};
};

// A worker thread: a packed source over its own handle, a sink that records.
struct DecodeWorker final : PackedSource, DecodeSink {
  DecodePipeline* pipeline = nullptr;
  FileHandle file = kInvalidFile;
  EntryDecoders decoders;
  EntryRecord record;
  Item* item = nullptr;
  Piece* piece = nullptr;  // being filled
  uint32_t error = 0;
  uint32_t outOfMemory = 0;

  int32_t ReadPacked(uint8_t* dst, uint32_t length) override {
    uint32_t n = record.packedLeft <= 0 ? 0
                 : record.packedLeft < (int64_t)length ? (uint32_t)record.packedLeft
                                                       : length;
    int32_t got = n ? FileRead(dst, n, file) : 0;
    if (got < 0) {
      if (!error) SetError(kErrorFileAccess);
      return -1;
    }
    record.packedLeft -= got;
    return got;
  }
  int WriteOutput(const uint8_t* data, uint32_t n) override { return Record(kWrite, n, 0, data); }
  int CountOnly(const uint8_t* data, uint32_t n) override { return Record(kCount, n, 0, data); }
  int ReportProgress(uint32_t percent, uint32_t step) override {
    return Record(kProgress, percent, step, nullptr);
  }
  uint32_t ErrorCode() override { return error; }
  void SetError(uint32_t code) override {
    error = code;
    Record(kError, code, 0, nullptr);
  }

  int Record(uint32_t kind, uint32_t value, uint32_t step, const uint8_t* data);
  void Publish();
  void DecodeStreams();
};

namespace {

uint32_t PieceBytes(const Piece* p) { return (uint32_t)(offsetof(Piece, data) + p->capacity); }

// Under the lock.
void ReleasePiece(DecodePipeline* pipeline, Piece* p) {
  pipeline->waiting -= PieceBytes(p);
  if (p->capacity == kPieceBytes + kPieceSlack) {
    p->next = pipeline->spare;
    pipeline->spare = p;
  } else {
    free(p);
  }
}

void FreePieces(DecodePipeline* pipeline, Item* item) {
  while (Piece* p = item->first) {
    item->first = p->next;
    ReleasePiece(pipeline, p);
  }
  item->last = nullptr;
}

}  // namespace

// A new piece for bytes more, when the memory allows (see decode_pipeline.h); the filled one is
// handed over first.
int DecodeWorker::Record(uint32_t kind, uint32_t value, uint32_t step, const uint8_t* data) {
  if (outOfMemory) return 0;
  uint32_t bytes = data ? value : 0;
  if (!piece || piece->calls == kPieceCalls || piece->capacity - piece->used < bytes) {
    Publish();
    uint64_t left =
        record.unpackedSize > record.bytesOut ? record.unpackedSize - record.bytesOut : 0;
    uint32_t capacity = (left < kPieceBytes ? (uint32_t)left : kPieceBytes) + kPieceSlack;
    if (capacity < bytes) capacity = bytes;
    DecodePipeline* p = pipeline;
    uint32_t size = (uint32_t)offsetof(Piece, data) + capacity;
    GateLock(p->gate);
    uint32_t index = (uint32_t)(item - p->items);
    // Within the limit, except for the entry the main thread waits for when none of it waits:
    // it may always add a piece, so that an entry larger than the limit streams through.
    while (!p->stopping && p->waiting + size > p->waitingLimit &&
           !(index == p->head && !item->first))
      GateWait(p->gate);
    bool going = !p->stopping;
    if (going) p->waiting += size;
    piece = going && capacity == kPieceBytes + kPieceSlack ? p->spare : nullptr;
    if (piece) p->spare = piece->next;
    GateUnlock(p->gate);
    if (going && !piece) piece = static_cast<Piece*>(malloc(size));
    if (!piece) {
      GateLock(p->gate);
      if (going) p->waiting -= size;
      GateUnlock(p->gate);
      outOfMemory = 1;
      error = kErrorMemory;  // stops the decoder; never handed over
      return 0;
    }
    piece->next = nullptr;
    piece->capacity = capacity;
    piece->used = piece->calls = 0;
  }
  piece->call[piece->calls++] = SinkCall{kind, value, step};
  if (bytes) {
    memcpy(piece->data + piece->used, data, bytes);
    piece->used += bytes;
    record.bytesOut += bytes;
  }
  return 1;
}

// Hands the piece being filled to the main thread.
void DecodeWorker::Publish() {
  if (!piece) return;
  GateLock(pipeline->gate);
  if (item->last) item->last->next = piece;
  else item->first = piece;
  item->last = piece;
  GateWakeAll(pipeline->gate);
  GateUnlock(pipeline->gate);
  piece = nullptr;
}

// Takes streams in archive order until none is left or the run stops.
void DecodeWorker::DecodeStreams() {
  DecodePipeline* p = pipeline;
  for (;;) {
    GateLock(p->gate);
    while (p->nextItem < p->itemCount && p->items[p->nextItem].mainOnly) p->nextItem++;
    uint32_t first = p->nextItem, end = first;
    if (!p->stopping && first < p->itemCount) {
      do end++;
      while (end < p->itemCount && !p->items[end].streamStart);
    }
    p->nextItem = end;
    GateUnlock(p->gate);
    if (first == end) return;
    outOfMemory = 0;
    for (uint32_t i = first; i < end; i++) {
      item = &p->items[i];
      if (!outOfMemory) {
        StartEntryRecord(&record, item->task.packedSize, item->task.unpackedSize);
        error = 0;
        FileSeek(file, (int64_t)item->task.dataOffset, kSeekFromStart);
        decoders.Decode(item->task);
        Publish();
      }
      GateLock(p->gate);
      item->finished = 1;
      item->failed = (uint8_t)outOfMemory;
      GateWakeAll(p->gate);
      uint32_t stop = p->stopping;
      GateUnlock(p->gate);
      if (stop) return;
    }
  }
}

static void WorkerMain(void* worker) { static_cast<DecodeWorker*>(worker)->DecodeStreams(); }

// The number ORX_SFX_THREADS gives: 0 when it is not set or not a plain decimal number (a sign,
// a space or more than seven digits make it none).
static uint32_t ThreadsAsked() {
  char text[8];
  if (!EnvironmentText("ORX_SFX_THREADS", text, sizeof text) || !text[0]) return 0;
  uint32_t value = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (uint32_t)(*c - '0');
  }
  return value;
}

uint32_t DecodeThreadCount() {
  uint32_t n = ThreadsAsked(), most = kMaxDecodeThreads;
  if (n == 0) {
    n = ProcessorCount();
    most = kDefaultDecodeThreads;
  }
  return n < most ? n : most;
}

namespace {

// The entries the extraction loop will decode, as it reads them: files (not stored) that the
// masks select, or every file of a solid archive. The state is left as it was.
int ReadItems(ArchiveReader& reader, const ItemList* include, const ItemList* exclude,
              DecodePipeline* p) {
  ArchiveState& s = reader.state;
  ArchiveState* saved = static_cast<ArchiveState*>(malloc(sizeof(ArchiveState)));
  if (!saved) return 0;
  memcpy(saved, &s, sizeof s);
  char name[kLongPathSize];
  EntryInfo e;
  InitEntryInfo(&e, name, sizeof name);
  uint32_t capacity = 0, streams = 0;
  uint32_t start = 0;  // the first entry of the stream being read
  int ok = 1;
  while (ok && reader.ReadNextHeader(&e)) {
    ReleaseEntryComment(&e);
    if (!e.isEntry || e.type != kBlockFile || e.method == 0) continue;
    if (!s.solid && !reader.MatchEntry(&e, include, exclude)) continue;
    if (p->itemCount == capacity) {
      // An archive of more entries than this (of hostile headers, say) decodes on one thread.
      if (capacity == kMaxItems) {
        ok = 0;
        break;
      }
      capacity = capacity ? capacity * 2 : 64;
      Item* grown = static_cast<Item*>(realloc(p->items, capacity * sizeof(Item)));
      if (!grown) {
        ok = 0;
        break;
      }
      p->items = grown;
    }
    Item& item = p->items[p->itemCount];
    memset(&item, 0, sizeof item);
    item.task = DecodeTask{e.headerOffset + e.headerSize, e.packedSize, e.unpackedSize,
                           e.method, e.flags, e.filterHeaderPresent};
    item.headerOffset = e.headerOffset;
    item.streamStart = p->itemCount == 0 || (e.method <= 4 && !(e.flags & FHF_SOLID));
    if (item.streamStart) {
      start = p->itemCount;
      streams++;
    }
    // An encrypted entry keeps its stream on the main thread; so does a stream of several
    // entries when errors are passed over. The stream's entries before it are marked once, when
    // the stream turns (a solid group may hold many thousands of entries).
    bool mainOnly = e.cipherKind != kCipherNone ||
                    (s.options.ContinueAfterErrors == 1 && !item.streamStart);
    p->itemCount++;
    if (p->items[start].mainOnly) {
      item.mainOnly = 1;
    } else if (mainOnly) {
      for (uint32_t i = start; i < p->itemCount; i++) p->items[i].mainOnly = 1;
    }
  }
  ReleaseEntryComment(&e);
  memcpy(&s, saved, sizeof s);
  free(saved);
  // Worth threads: a stream for a worker, and another for the worker or the main thread.
  uint32_t forWorkers = 0;
  for (uint32_t i = 0; i < p->itemCount; i++)
    forWorkers += p->items[i].streamStart && !p->items[i].mainOnly;
  return ok && forWorkers && streams > 1;
}

}  // namespace

DecodePipeline* StartDecodePipeline(ArchiveReader& reader, const ItemList* include,
                                    const ItemList* exclude) {
  ArchiveState& s = reader.state;
  uint32_t threads = DecodeThreadCount();
  if (threads < 2 || s.multiVolume || s.headersEncrypted) return nullptr;
  void* memory = malloc(sizeof(DecodePipeline));
  if (!memory) return nullptr;
  DecodePipeline* p = new (memory) DecodePipeline;
  p->gate = GateCreate();
  if (!p->gate || !ReadItems(reader, include, exclude, p)) {
    StopDecodePipeline(p);
    return nullptr;
  }
  p->waitingLimit = kWaitingBytesPerThread * threads;
  for (uint32_t i = 0; i < threads; i++) {
    void* memory = malloc(sizeof(DecodeWorker));
    if (!memory) break;
    DecodeWorker* w = new (memory) DecodeWorker;
    w->pipeline = p;
    w->file = FileOpen(s.archivePath, "rb");
    if (w->file == kInvalidFile || !w->decoders.Create(w, &w->record, w)) {
      if (w->file != kInvalidFile) FileClose(w->file);
      free(memory);
      break;
    }
    p->workers[i] = w;
    p->threads[i] = ThreadStart(WorkerMain, w);
    if (!p->threads[i]) break;
    p->workerCount = i + 1;
  }
  if (p->workerCount == 0) {
    StopDecodePipeline(p);
    return nullptr;
  }
  return p;
}

void StopDecodePipeline(DecodePipeline* p) {
  if (!p) return;
  if (p->gate) {
    GateLock(p->gate);
    p->stopping = 1;
    GateWakeAll(p->gate);
    GateUnlock(p->gate);
  }
  for (uint32_t i = 0; i < kMaxDecodeThreads; i++) {
    if (p->threads[i]) ThreadJoin(p->threads[i]);
    if (DecodeWorker* w = p->workers[i]) {
      free(w->piece);
      w->decoders.Destroy();
      FileClose(w->file);
      free(w);
    }
  }
  for (uint32_t i = 0; i < p->itemCount; i++) FreePieces(p, &p->items[i]);
  while (Piece* spare = p->spare) {
    p->spare = spare->next;
    free(spare);
  }
  free(p->items);
  if (p->gate) GateDestroy(p->gate);
  free(p);
}

namespace {

// The main thread decodes item index itself: first, silently, the entries of its stream in front
// of it that its decoders have not been through, then the entry with its first muted calls
// passing silently (they were handed over already), the last of them refused with refusal.
void DecodeAgain(DecodePipeline* p, ExtractionRun& run, ArchiveState& s, uint32_t index,
                 uint32_t muted, uint32_t refusal) {
  // Back to the stream's first entry, or to the one behind the entry that the main thread's
  // decoders went through last, if that lies in this stream (so that a stream which the main
  // thread took over is not walked back over again for each of its entries).
  uint32_t resume = p->mainAt != ~0u && p->mainAt < index ? p->mainAt + 1 : ~0u;
  uint32_t start = index;
  while (start != resume && !p->items[start].streamStart) start--;
  EntryRecord kept = s.entry;
  uint32_t error = s.errorCode;
  for (uint32_t i = start; i <= index; i++) {
    const DecodeTask& task = p->items[i].task;
    StartEntryRecord(&s.entry, task.packedSize, task.unpackedSize);
    if (i == index) {
      s.errorCode = error;
      s.entry.dataCrc = kept.dataCrc;
      s.entry.bytesOut = kept.bytesOut;
      run.Mute(muted, refusal);
    } else {
      run.Mute(~0u, 0);
    }
    FileSeek(s.archiveHandle, (int64_t)task.dataOffset, kSeekFromStart);
    run.decoders.Decode(task);
    run.Mute(0, 0);
  }
  p->mainAt = index;
}

// Moves the main thread past item index, which the worker may still be decoding.
void PassItem(DecodePipeline* p, uint32_t index, int drop) {
  Item& item = p->items[index];
  GateLock(p->gate);
  while (drop && !item.mainOnly) {
    FreePieces(p, &item);
    GateWakeAll(p->gate);
    if (item.finished) break;
    GateWait(p->gate);
  }
  p->head = index + 1;
  GateWakeAll(p->gate);
  GateUnlock(p->gate);
}

}  // namespace

int TakeDecodedEntry(DecodePipeline* p, ArchiveState& s, ExtractionRun& run, const EntryInfo& e) {
  if (!p) return 0;
  // Entries the loop passed without decoding them (their file could not be made, and errors are
  // passed over) are dropped.
  while (p->head < p->itemCount && p->items[p->head].headerOffset < e.headerOffset)
    PassItem(p, p->head, 1);
  uint32_t index = p->head;
  if (index == p->itemCount || p->items[index].headerOffset != e.headerOffset) return 0;
  Item& item = p->items[index];
  if (item.mainOnly) {
    PassItem(p, index, 0);
    p->mainAt = index;
    return 0;
  }
  uint32_t error = s.errorCode, handed = 0, refusal = 0;
  for (;;) {
    GateLock(p->gate);
    while (!item.first && !item.finished) GateWait(p->gate);
    Piece* piece = item.first;
    if (piece) {
      item.first = piece->next;
      if (!item.first) item.last = nullptr;
    }
    GateUnlock(p->gate);
    if (!piece) break;
    const uint8_t* data = piece->data;
    for (uint32_t c = 0; c < piece->calls && !refusal; c++) {
      const SinkCall& call = piece->call[c];
      int going;
      if (call.kind == kError) {
        s.errorCode = call.value;
        continue;
      }
      if (call.kind == kProgress) {
        going = run.ReportProgress(call.value, call.step);
      } else {
        going = call.kind == kWrite ? run.WriteOutput(data, call.value)
                                    : run.CountOnly(data, call.value);
        data += call.value;
      }
      handed++;
      if (!going) refusal = s.errorCode;
    }
    GateLock(p->gate);
    ReleasePiece(p, piece);
    GateWakeAll(p->gate);
    GateUnlock(p->gate);
  }
  // An answer the worker could not foresee, or a worker out of memory: this thread decodes the
  // entry again and goes on where the handed-over calls end.
  if (refusal || item.failed) {
    s.errorCode = error;
    DecodeAgain(p, run, s, index, handed, refusal);
  }
  PassItem(p, index, 0);
  return 1;
}
