#include "writer/entry_queue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "archive/crc32_fold.h"
#include "crypto/aes.h"
#include "crypto/cpu_features.h"
#include "writer/prepared_entry.h"
#include "writer/worker_pool.h"
#include "writer/writer_options.h"

// One stream's entries: a stand-alone entry or a solid group. The worker fills results and sets
// done; the writer's thread reads them only after that.
struct EntryQueue::StreamJob {
  std::vector<FileEntryInput> entries;
  std::vector<PreparedEntry> results;
  uint64_t bytes = 0;
  bool submitted = false;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;

  bool Done() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
  // True when done within the time.
  bool WaitFor(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex);
    return finished.wait_for(lock, time, [this] { return done; });
  }
  // Prepares the entries in order, up to the first that fails: the writer stops there, and what
  // follows it in the stream is not needed.
  void Run(EntryEncoder* encoder, const std::optional<std::string>& password,
           const std::function<void(uint64_t bytes)>& coded) {
    for (size_t i = 0; i < entries.size(); ++i) {
      PrepareEntry(entries[i], encoder, password, &results[i], coded);
      if (results[i].error) break;
    }
  }
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    finished.notify_all();
  }
};

// An entry or block in archive order: a file entry of a stream job, or any other block, written
// by its own function.
struct EntryQueue::QueuedItem {
  std::shared_ptr<StreamJob> job;
  size_t index = 0;
  uint64_t bytes = 0;  // counted in the data in flight
  std::string stored;
  std::function<void()> write;
};

EntryQueue::EntryQueue(const WriterOptions& options, WriteEntry writeEntry)
    : options_(options), writeEntry_(std::move(writeEntry)) {
  // One stream through the whole archive is coded in order by the encoder given, which keeps
  // its state from entry to entry; every other kind of stream is made apart and may be coded on
  // a thread of its own.
  streamsApart_ = options_.encoder && options_.encoder->NewStream(0, false) &&
                  !(options_.solid && options_.solidGroupBytes == 0);
  unsigned threads = streamsApart_ && options_.threads > 1 ? options_.threads : 0;
  // What the CRC and the cipher find out on first use (the processor's instructions, tables),
  // found here on this thread, before any worker asks.
  Crc32FoldAvailable();
  if (options_.entryPassword) {
    CpuHasAesNi();
    AesBuildTables();
  }
  pool_ = std::make_unique<WorkerPool>(threads);
  inFlightLimit_ = options_.inFlightBytes
                       ? options_.inFlightBytes
                       : std::max<uint64_t>(128ull << 20, (uint64_t)threads * (32ull << 20));
}

EntryQueue::~EntryQueue() {
  pool_.reset();  // the running jobs end before anything they use goes
}

void EntryQueue::SubmitJob(std::shared_ptr<StreamJob> job) {
  job->submitted = true;
  EntryEncoder* shared = options_.encoder;
  const bool apart = streamsApart_;
  const std::optional<std::string>* password = &options_.entryPassword;
  // Bytes coded, for the progress display: counted by the workers, told by this thread (at
  // once when the job runs on it).
  std::function<void(uint64_t)> coded;
  if (options_.progress) {
    const bool here = pool_->threads() == 0;
    coded = [this, here](uint64_t bytes) {
      coded_.fetch_add(bytes);
      if (here) ReportCoded();
    };
  }
  pool_->Submit([job, shared, apart, password, coded] {
    std::unique_ptr<EntryEncoder> own;
    EntryEncoder* encoder = shared;
    if (apart) {
      try {
        // A group of one entry is a stand-alone entry.
        own = shared->NewStream(job->bytes, job->entries.size() > 1);
        encoder = own.get();
      } catch (...) {
        job->results[0].error = std::current_exception();
        job->Finish();
        return;
      }
    }
    job->Run(encoder, *password, coded);
    job->Finish();
  });
}

void EntryQueue::CloseGroup() {
  if (!openGroup_) return;
  std::shared_ptr<StreamJob> job = std::move(openGroup_);
  openGroup_.reset();
  SubmitJob(job);
}

void EntryQueue::QueueAction(std::function<void()> write) {
  QueuedItem item;
  item.write = std::move(write);
  queue_.push_back(std::move(item));
  Pump();
}

void EntryQueue::QueueFile(const FileEntryInput& item, const std::string& stored, uint64_t size) {
  if (!options_.encoder) {
    // Stored entries stream from their files when their turn comes.
    QueueAction([this, item, stored] { writeEntry_(item, stored, nullptr); });
    return;
  }
  const bool grouped =
      streamsApart_ && options_.solid && !options_.encoder->StandsAlone(item);
  if (streamsApart_ && options_.solid && openGroup_ &&
      (!grouped || openGroup_->bytes + size > options_.solidGroupBytes))
    CloseGroup();
  // Bounded memory: what is in flight is written before more is read (never the open group:
  // its bounds must not depend on timing or the number of threads).
  while (!queue_.empty() && inFlight_ + size > inFlightLimit_ && queue_.front().job != openGroup_)
    WriteFront();
  std::shared_ptr<StreamJob> job;
  if (grouped) {
    if (!openGroup_) openGroup_ = std::make_shared<StreamJob>();
    job = openGroup_;
  } else {
    job = std::make_shared<StreamJob>();
  }
  job->entries.push_back(item);
  job->results.emplace_back();
  job->bytes += size;
  inFlight_ += size;
  QueuedItem q;
  q.job = job;
  q.index = job->entries.size() - 1;
  q.bytes = size;
  q.stored = stored;
  queue_.push_back(std::move(q));
  if (!grouped) SubmitJob(job);
  else if (openGroup_->bytes >= options_.solidGroupBytes) CloseGroup();
  Pump();
}

void EntryQueue::ReportCoded() {
  const uint64_t now = coded_.load();
  if (now > reportedCoded_ && options_.progress) options_.progress(now - reportedCoded_);
  reportedCoded_ = now;
}

void EntryQueue::Pump() {
  while (!queue_.empty()) {
    QueuedItem& front = queue_.front();
    if (front.job && (!front.job->submitted || !front.job->Done())) break;
    WriteFront();
  }
}

void EntryQueue::WriteFront() {
  QueuedItem item = std::move(queue_.front());
  queue_.pop_front();
  if (!item.job) {
    item.write();
    return;
  }
  StreamJob& job = *item.job;
  if (!job.submitted) CloseGroup();  // the open group is needed now
  // Waiting, the progress display goes on with what the workers have coded.
  while (!job.WaitFor(std::chrono::milliseconds(100))) ReportCoded();
  ReportCoded();
  writeEntry_(job.entries[item.index], item.stored, &job.results[item.index]);
  // The entry's memory goes as soon as it is written.
  job.entries[item.index] = FileEntryInput();
  job.results[item.index] = PreparedEntry();
  inFlight_ -= item.bytes;
}

void EntryQueue::Drain() {
  CloseGroup();
  while (!queue_.empty()) WriteFront();
}
