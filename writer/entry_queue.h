// The entries of an archive being written, in archive order, while their data is encoded.
//
// Every encoded file entry belongs to a stream job: a stand-alone entry or a solid group (a
// run of entries that share one stream, closed once it holds solidGroupBytes or before an
// entry that would take it beyond that). Jobs are encoded on the worker threads, each stream
// by an encoder of its own (EntryEncoder::NewStream); one stream through the whole archive is
// coded in order by the encoder given. The writer's thread writes the entries in the order they
// were queued, each when its job is done, and every other block (directories, raw and copied
// blocks, stored files) when its turn comes. The archive is the same byte for byte whatever the
// number of threads, since no bound of a group depends on timing.
//
// Memory is bounded: while more file data than inFlightBytes is read and not yet written, the
// queue writes what is ahead before it takes more (never waiting on the open group).
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "writer/entry_inputs.h"

struct PreparedEntry;
struct WriterOptions;
class WorkerPool;

class EntryQueue {
 public:
  // Writes a file entry when its turn comes; prepared is its encoded data (null: stored, read
  // from the entry's file or memory by the writer).
  using WriteEntry = std::function<void(const FileEntryInput& item, const std::string& stored,
                                        PreparedEntry* prepared)>;
  // options (the writer's, kept by reference) give the encoder, the solid groups, the threads,
  // the bound in flight, the entry password and the progress display.
  EntryQueue(const WriterOptions& options, WriteEntry writeEntry);
  // Jobs not yet started are dropped; the running ones are waited for.
  ~EntryQueue();
  EntryQueue(const EntryQueue&) = delete;
  EntryQueue& operator=(const EntryQueue&) = delete;

  // A file entry of size bytes under its stored name.
  void QueueFile(const FileEntryInput& item, const std::string& stored, uint64_t size);
  // Any other block: written by write when its turn comes.
  void QueueAction(std::function<void()> write);
  // Writes everything queued.
  void Drain();

 private:
  struct StreamJob;
  struct QueuedItem;
  void SubmitJob(std::shared_ptr<StreamJob> job);
  void CloseGroup();
  void WriteFront();
  // Writes what is ready.
  void Pump();
  // Tells options_.progress the bytes the workers have coded since it was last told.
  void ReportCoded();

  const WriterOptions& options_;
  WriteEntry writeEntry_;
  std::unique_ptr<WorkerPool> pool_;
  bool streamsApart_ = false;  // the encoder makes streams of their own (NewStream)
  std::deque<QueuedItem> queue_;
  std::shared_ptr<StreamJob> openGroup_;
  uint64_t inFlight_ = 0;
  uint64_t inFlightLimit_ = 0;
  std::atomic<uint64_t> coded_{0};  // bytes the workers have coded
  uint64_t reportedCoded_ = 0;      // of them, told to options_.progress
};
