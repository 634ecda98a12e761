// A fixed set of threads that run tasks in the order they were handed in.
//
// The archive writer hands it the encoding of independent streams (non-solid entries, solid
// groups); the results are waited for and written in archive order by the writer's own thread.
// With no threads a task runs at once, inside Submit, on the caller's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Tasks not yet started are dropped; the running ones are waited for.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The task must not throw (it keeps its errors for whoever waits for its result).
  void Submit(std::function<void()> task);
  unsigned threads() const { return (unsigned)threads_.size(); }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The number of processors this process may run on (at least 1).
unsigned AvailableProcessors();
